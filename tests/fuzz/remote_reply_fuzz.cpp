// The client's readers of server replies on any bytes: the first byte picks
// the reader and the room it is given; nothing may be written past the
// buffers (sized exactly, so that the sanitizer sees any overrun) and
// nothing may throw but MalformedFrame.
#include "remote/replies.h"

#include <cstddef>
#include <cstdint>
#include <vector>

using namespace orx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t pick = data[0];
    const int32_t room = data[1] * 4;
    wire::FrameReader in(data + 2, size - 2);
    std::vector<uint8_t> buffer(static_cast<size_t>(room)), key(pick & 0x80 ? 255 : 8);
    int32_t keyLength = 0;
    remote::RecordRoom target{buffer.empty() ? nullptr : buffer.data(), buffer.size(), key.data(), key.size(),
                              &keyLength};
    try {
        switch (pick % 4) {
        case 0:
            remote::ReadOpenReply(in);
            break;
        case 1:
            in.Int32();
            remote::ReadRestrictedRecord(in, room, target);
            break;
        case 2:
            while (in.Left() > 0 && !remote::ReadBulkEntry(in, room, target).ended) {
            }
            break;
        case 3: {
            remote::WholeFile file;
            if (remote::ReadWholeFile(in, 1 + (pick >> 2), file))
                for (uint32_t entry : file.entries)
                    if (entry >= file.block.size())
                        __builtin_trap();
            break;
        }
        }
    } catch (const wire::MalformedFrame &) {
    }
    return 0;
}
