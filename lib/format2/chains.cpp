// The chains of slotted records of a format-2 file: key descriptions (blocks
// of type 0xFD, head at header offset 20) and the dictionary (0xFB, head at
// offset 28). A record is reached by following the links from the head;
// every address and offset is checked against its block first.
#include "format2.h"

#include "core/errors.h"

#include <algorithm>
#include <cstring>

namespace orx::f2 {
namespace {

constexpr uint32_t kRecordHeader = 10; // next, previous, total length

// The record at an address of a chain: its bytes in the block image.
const uint8_t *ChainRecord(Format2Handle &h, uint8_t type, uint32_t address, uint32_t &length) {
    const uint32_t slot = address & 0xFF, block = address >> 8;
    if (slot == 0 || block == 0)
        RaiseError(h, kErrOffset);
    const uint8_t *image = h.blocks.Read(block, type);
    const uint32_t area = h.layout().blockSize - kBlockHeader;
    if (slot > image[kBlockCount] || 2 * slot + 2 > area)
        RaiseError(h, kErrOffset);
    const uint32_t offset = keyed::Get16(image + kBlockHeader + 2 * slot);
    if (offset < 1 || offset + kRecordHeader > area)
        RaiseError(h, kErrOffset);
    const uint8_t *record = image + kBlockHeader + offset;
    length = keyed::Get16(record + 8);
    if (length < kRecordHeader || offset + length > area)
        RaiseError(h, kErrOffset);
    return record;
}

} // namespace

int32_t ReadChainRecord(Format2Handle &h, uint8_t type, int32_t index, uint8_t *buffer, int32_t size) {
    if (type == kKeyDescriptionBlock && index < 0)
        RaiseError(h, kErrBadFileType);
    uint32_t address = keyed::Get32(h.file().header + (type == kKeyDescriptionBlock ? 20 : 28));
    if (address == 0)
        RaiseError(h, kErrInvalidKey);
    uint32_t length = 0;
    const uint8_t *record = ChainRecord(h, type, address, length);
    // Forwards by the next links, backwards (negative index) by the
    // previous ones.
    const int linkOffset = index < 0 ? 4 : 0;
    for (int64_t steps = index < 0 ? -int64_t(index) : index; steps > 0; --steps) {
        address = keyed::Get32(record + linkOffset);
        if (address == 0)
            RaiseError(h, kErrInvalidKey);
        record = ChainRecord(h, type, address, length);
    }
    const int32_t contents = static_cast<int32_t>(length - kRecordHeader);
    if (buffer && size > 0) {
        std::memset(buffer, 0, static_cast<size_t>(size));
        std::memcpy(buffer, record + kRecordHeader, static_cast<size_t>(std::min(size, contents)));
    }
    return contents;
}

int32_t DictSlot(Format2Handle &h, int32_t index, void *buffer, int32_t size) {
    TakeHeaderLock(h);
    const int32_t length = ReadChainRecord(h, kDictionaryBlock, index, static_cast<uint8_t *>(buffer), size);
    ReleaseHeaderLock(h, false, false);
    return length;
}

} // namespace orx::f2
