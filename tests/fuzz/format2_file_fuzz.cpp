// Opens a damaged format-2 file (header, map, nodes and data blocks as the
// input gives them), reads it every way a caller can and writes into it.
// The input is
//
//   [n] [n bytes of writes] [the file behind the "[Orxky2]" magic]
//
// Any outcome but a crash, a hang or a sanitizer report is fine: damage is
// answered with error numbers.
#include "helpers/temp_dir.h"
#include "read_every_way.h"

#include <orxio/orxio.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr size_t kMostWrites = 24;

// Each write takes two bytes: what to do and to which key, and how long the
// data is (long data takes several pieces).
void Write(ORK_ENV env, ORK_HANDLE h, const uint8_t *op) {
    const std::string key = "F" + std::to_string(op[0] >> 3);
    const std::string data = "n" + key + ";C" + std::to_string(op[1] % 10) + ";" +
                             std::string(size_t(op[1]) * 3, static_cast<char>('a' + op[0] % 26));
    const auto keyLength = static_cast<int32_t>(key.size()), length = static_cast<int32_t>(data.size());
    switch (op[0] & 7) {
    case 0: ORK_insert(h, data.data(), length, key.data(), keyLength); break;
    case 1: ORK_ExtWrite(h, data.data(), length, key.data(), keyLength, ORK_WRITE_UPDATE, 0); break;
    case 2: ORK_ExtWrite(h, data.data(), length, key.data(), keyLength, ORK_WRITE_ANY, op[1]); break;
    case 3: ORK_remove(h, key.data(), keyLength); break;
    case 4: ORK_BeginTX(env); break;
    case 5: ORK_CommitTX(env); break;
    case 6: ORK_RollbackTX(env); break;
    default: ORK_dict_add(h, op[1] % 4, data.data(), length); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static orx::test::TempDir dir;
    static const std::string path = dir.File("fuzz.dat");
    if (size < 1)
        return 0;
    const size_t writes = std::min<size_t>({data[0], kMostWrites, (size - 1) / 2});
    const uint8_t *ops = data + 1, *image = ops + 2 * writes;
    dir.Write("fuzz.dat", std::string("[Orxky2]") +
                              std::string(reinterpret_cast<const char *>(image), size_t(data + size - image)));
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    if (h > 0) {
        orx::fuzz::ReadEveryWay(h);
        for (size_t i = 0; i < writes; ++i)
            Write(env, h, ops + 2 * i);
        orx::fuzz::ReadEveryWay(h);
    }
    ORK_DeAllocEnv(env);
    return 0;
}
