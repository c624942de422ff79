// The request packet of the first restricted read comes from callers and, on
// the server, from the network. The parser must refuse or accept any bytes
// without reading outside them, and what it accepts must lie inside the
// packet. Accepted packets then run through ORK_read_FIRST on an in-memory
// file, so that the conditions they carry drive the field finder and the
// comparisons over records of every shape.
#include "helpers/memory_driver.h"
#include "helpers/temp_dir.h"

#include "core/read_first_packet.h"

#include <orxio/orxio.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using namespace orx;
using namespace orx::test;

struct World {
    MemoryDriver driver;
    TempDir dir;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0;
};

World *world = nullptr;

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool Inside(const uint8_t *start, size_t length, const uint8_t *packet, size_t size) {
    return start >= packet && length <= size && start - packet <= static_cast<ptrdiff_t>(size - length);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    world = new World;
    world->env = ORK_AllocEnv();
    world->h = ORK_OpenExt(world->env, world->dir.Write("f.dat", FileWithMagic("[Orxkey]")).c_str(), nullptr, 0, 0,
                           nullptr);
    Check(world->h > 0);
    MemoryFile &file = MemoryFileOf(world->h);
    file.Put("0001", "");
    file.Put("0002", "12\x8A" "$1,000.50-\x8A" "abc");
    file.Put("0003", "\x8A\x8A\x8A");
    file.Put("0004", std::string(300, '9') + "\x8A" "1E+5");
    file.Put("\xFF\xFF\xFF\xFF", "last");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ReadFirstRequest request;
    int32_t refused = ParseReadFirstPacket(data, size, request);
    if (refused) {
        Check(refused == 7);
        return 0;
    }
    Check(request.count >= 0 && request.count <= kRestrictionSlots);
    for (int i = 0; i < request.count; ++i)
        Check(Inside(request.restrictions[i].value, request.restrictions[i].valueLength, data, size));
    Check(Inside(request.key, request.keyLength, data, size));

    // The same file in another shape each time: with or without data, and
    // the separator, chosen by the key number.
    MemoryFile &file = MemoryFileOf(world->h);
    file.maxDataLength = (request.keyNumber & 0x100) ? 0 : 256;
    file.separator = (request.keyNumber & 0x200) ? '9' : 0x8A;
    FindHandle(world->h)->restrictions.reset();

    // Buffers of exactly the size given, so that a read beyond them is caught.
    int32_t bufferSize = request.keyNumber & 0x3F;
    auto buffer = std::make_unique<char[]>(bufferSize ? bufferSize : 1);
    auto key = std::make_unique<char[]>(request.keyLength + 1u > 8 ? request.keyLength + 1u : 8);
    int32_t keyLength = 0;
    int32_t mode = (request.keyNumber >> 6) & 3;
    int32_t result = ORK_read_FIRST(world->h, bufferSize ? buffer.get() : nullptr, bufferSize, mode, key.get(),
                                    &keyLength, request.key, request.keyLength, data, static_cast<int32_t>(size));
    Check(result >= -4);
    Check(keyLength >= 0 && keyLength <= 8);
    return 0;
}
