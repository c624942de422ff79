// Opens a damaged format-1 file and reads it every way a caller can: every
// key forwards and backwards, keys of the records, dictionary records and
// raw order. Any outcome but a crash, a hang or a sanitizer report is fine.
#include "helpers/temp_dir.h"
#include "read_every_way.h"

#include <orxio/orxio.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static orx::test::TempDir dir;
    static const std::string path = dir.File("fuzz.dat");
    dir.Write("fuzz.dat", std::string("[Orxkey]") + std::string(reinterpret_cast<const char *>(data), size));
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, nullptr);
    if (h > 0)
        orx::fuzz::ReadEveryWay(h);
    ORK_DeAllocEnv(env);
    return 0;
}
