// Opens a damaged indexed file (the input follows the magic: header fields,
// then whatever lies behind them) and works on it every way a caller can:
// reads by step and by record number, locking reads, seeks, writes inside
// and one past the count, keys and handle facts. Any outcome but a crash, a
// hang or a sanitizer report is fine; writes stay below the record limit or
// 2 GiB, so the file cannot grow beyond 2 GiB.
#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

constexpr int kMostReads = 300;

void Exercise(ORK_HANDLE h, const uint8_t *data, size_t size) {
    std::vector<char> buffer(8 + 512);
    const int32_t bufferSize = static_cast<int32_t>(buffer.size());
    char key[16];
    for (int i = 0; i < kMostReads; ++i)
        if (ORK_read(h, buffer.data(), bufferSize, i == 0 ? ORK_READ_SAME : ORK_READ_NEXT) == -1)
            break;
    for (int i = 0; i < kMostReads; ++i)
        if (ORK_read(h, nullptr, 0, ORK_READ_PREVIOUS) == -1)
            break;
    // The tail of the input drives further calls, four bytes each.
    const size_t start = size > 64 ? size - 64 : 0;
    for (size_t i = start; i + 4 <= size; i += 4) {
        const int32_t number = data[i + 1] << 16 | data[i + 2] << 8 | data[i + 3];
        const std::string digits = std::to_string(number % 1000);
        switch (data[i] % 8) {
        case 0:
            ORK_ExtReadDirect(h, buffer.data(), bufferSize, data[i + 1] | (data[i + 2] & 0x30) << 8, 0, number);
            break;
        case 1:
            ORK_seek(h, reinterpret_cast<const char *>(data + i + 1),
                     static_cast<int32_t>(std::min<size_t>(data[i + 2] % 10, size - (i + 1))), data[i + 3] % 3);
            break;
        case 2:
            ORK_write(h, data, static_cast<int32_t>(std::min<size_t>(data[i + 1], size)), digits.data(),
                      static_cast<int32_t>(digits.size()));
            break;
        case 3:
            ORK_setpos(h, number - 0x800000);
            break;
        case 4:
            ORK_GetKey(h, key, data[i + 1] % sizeof key, 1);
            break;
        case 5:
            ORK_UnlockRecord(h, number % 3 == 0 ? 0 : number);
            break;
        case 6:
            ORK_read(h, buffer.data(), data[i + 1], ORK_READ_SAME | ORK_READ_LOCK);
            break;
        case 7:
            for (int32_t query = -12; query <= -1; ++query)
                ORGetEnvMode(h, query);
            break;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static orx::test::TempDir dir;
    static const std::string path = dir.File("fuzz.dat");
    dir.Write("fuzz.dat", std::string("[Orxind]") + std::string(reinterpret_cast<const char *>(data), size));
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    if (h > 0)
        Exercise(h, data, size);
    ORK_DeAllocEnv(env);
    return 0;
}
