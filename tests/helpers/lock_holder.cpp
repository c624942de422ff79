// A second process for lock tests: opens FILE, locks the record at OFFSET,
// creates MARKER to say so, and holds the lock until a line arrives on its
// standard input.
//   lock_holder FILE OFFSET MARKER
#include "helpers/fake_driver.h"

#include "core/locks.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: lock_holder FILE OFFSET MARKER\n");
        return 2;
    }
    orx::test::FakeFormat1Driver fake;
    ORK_ENV env = ORK_AllocEnv();
    int32_t error = 0;
    ORK_HANDLE number = ORK_OpenExt(env, argv[1], nullptr, 0, 0, &error);
    if (number == -1) {
        std::fprintf(stderr, "lock_holder: open failed with %d\n", static_cast<int>(error));
        return 1;
    }
    orx::Handle &h = *orx::FindHandle(number);
    if (orx::LockRecord(h, std::atoll(argv[2]), 1) != 0) {
        std::fprintf(stderr, "lock_holder: the record is busy\n");
        return 1;
    }
    if (std::FILE *marker = std::fopen(argv[3], "w"))
        std::fclose(marker);
    char line[16];
    std::fgets(line, sizeof line, stdin); // hold until told
    orx::ReleaseRecordLock(h);
    ORK_DeAllocEnv(env);
    return 0;
}
