// A second process for the exit tests: writes COUNT records to FILE and
// returns from main with its environment and handles still open, so that
// the library's shutdown at process exit has to close them and write what
// they still hold.
//   unclosed_writer FILE COUNT
#include "helpers/long_records.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: unclosed_writer FILE COUNT\n");
        return 2;
    }
    ORK_ENV env = ORK_AllocEnv();
    // Header lock and changed blocks stay with the process between calls:
    // only the shutdown writes the last of them.
    ORSetEnvMode(env, 1, 1);
    ORK_HANDLE writer = ORK_OpenExt(env, argv[1], nullptr, 0, 0, nullptr);
    ORK_HANDLE reader = ORK_OpenExt(env, argv[1], nullptr, 0, 0, nullptr);
    if (writer == -1 || reader == -1) {
        std::fprintf(stderr, "unclosed_writer: open failed\n");
        return 1;
    }
    const int count = std::atoi(argv[2]);
    for (int n = 0; n < count; ++n) {
        const std::string key = orx::test::LongRecordKey(n), data = orx::test::LongRecordData(n);
        if (ORK_insert(writer, data.data(), static_cast<int32_t>(data.size()), key.data(),
                       static_cast<int32_t>(key.size())) != 0) {
            std::fprintf(stderr, "unclosed_writer: insert %d failed with %d\n", n, ORK_geterrno(writer));
            return 1;
        }
    }
    // A read leaves the second handle positioned, as a caller would.
    char buffer[16];
    ORK_seek(reader, "", 0, 1);
    ORK_read(reader, buffer, sizeof buffer, ORK_READ_NEXT);
    return 0;
}
