// Opens a damaged format-1 file and reads it every way a caller can: every
// key forwards and backwards, keys of the records, dictionary records and
// raw order. Any outcome but a crash, a hang or a sanitizer report is fine.
#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr int kMostReads = 2000;

void ReadAll(ORK_HANDLE h, int32_t mode) {
    char buffer[1024];
    for (int i = 0; i < kMostReads; ++i)
        if (ORK_read(h, buffer, sizeof buffer, mode) == -1)
            break;
}

void Exercise(ORK_HANDLE h) {
    char key[300];
    for (int number = 1; number <= 16; ++number) {
        ORK_seek(h, "", 0, number);
        ReadAll(h, ORK_READ_NEXT);
        ORK_GetKey(h, key, sizeof key, number - 1);
        ReadAll(h, ORK_READ_PREVIOUS);
        ORK_seek(h, "\x7F\x7F\x7F", 3, number);
        ReadAll(h, ORK_READ_NEXT);
    }
    for (int index = -3; index <= 3; ++index)
        ORK_dict(h, index, key, sizeof key);
    if (ORK_seek(h, "", 0, -1000) == 0) {
        ReadAll(h, ORK_READ_NEXT);
        ReadAll(h, ORK_READ_PREVIOUS);
    }
    ORK_setpos(h, ORK_getpos(h));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static orx::test::TempDir dir;
    static const std::string path = dir.File("fuzz.dat");
    dir.Write("fuzz.dat", std::string("[Orxkey]") + std::string(reinterpret_cast<const char *>(data), size));
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, nullptr);
    if (h > 0)
        Exercise(h);
    ORK_DeAllocEnv(env);
    return 0;
}
