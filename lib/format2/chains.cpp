// The chains of slotted records of a format-2 file: key descriptions (blocks
// of type 0xFD, head at header offset 20) and the dictionary (0xFB, head at
// offset 28). A record is reached by following the links from the head;
// every address and offset is checked against its block first.
#include "format2.h"

#include "data_block.h"

#include "core/errors.h"
#include "core/password.h"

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

std::unique_ptr<CipherState> DictionaryCipher(Format2Handle &h) {
    uint32_t address = keyed::Get32(h.file().header + 28);
    // A damaged chain that never ends is cut off, as the password check does.
    for (uint32_t n = 0; address != 0 && n <= 0xFFFF; ++n) {
        uint32_t length = 0;
        const uint8_t *record = ChainRecord(h, kDictionaryBlock, address, length);
        if (auto cipher = CipherOfEntry(record + kRecordHeader, static_cast<int32_t>(length - kRecordHeader),
                                        h.file().identity))
            return cipher;
        address = keyed::Get32(record);
    }
    return nullptr;
}

int32_t DictSlot(Format2Handle &h, int32_t index, void *buffer, int32_t size) {
    TakeHeaderLock(h);
    const int32_t length = ReadChainRecord(h, kDictionaryBlock, index, static_cast<uint8_t *>(buffer), size);
    ReleaseHeaderLock(h, false, false);
    return length;
}

} // namespace orx::f2

namespace orx::f2 {
namespace {

constexpr uint32_t kChainRecordHeader = 10;

int HeadOffset(uint8_t type) { return type == kKeyDescriptionBlock ? 20 : 28; }

// A chain record's bytes in its block image, for changing.
uint8_t *ChangeChainRecord(Format2Handle &h, uint8_t type, uint32_t address, uint32_t &length) {
    ChainRecord(h, type, address, length); // every bound checked
    uint8_t *image = h.blocks.Change(address >> 8, type);
    return image + kBlockHeader + keyed::Get16(image + kBlockHeader + 2 * (address & 0xFF));
}

void SetLink(Format2Handle &h, uint8_t type, uint32_t address, int at, uint32_t value) {
    if (address == 0) {
        if (at == 4)
            return; // the chain's first record has no previous one
        keyed::Put32(h.file().header + HeadOffset(type), value);
        h.file().headsChanged = true;
        return;
    }
    uint32_t length = 0;
    keyed::Put32(ChangeChainRecord(h, type, address, length) + at, value);
}

// Places a record in the block of a neighbouring record when it has room,
// else in a new block of the chain's type; returns its address.
uint32_t PlaceChainRecord(Format2Handle &h, uint8_t type, uint32_t neighbour, const std::vector<uint8_t> &record) {
    const uint32_t size = static_cast<uint32_t>(record.size());
    const uint32_t blockSize = h.layout().blockSize;
    uint32_t block = neighbour >> 8;
    if (block != 0) {
        const uint8_t *image = h.blocks.Read(block, type);
        if (!CountsValid(image, blockSize))
            RaiseError(h, kErrBufferContents);
        if (FreeOf(image) < size + 12 || CountOf(image) == 0xFF)
            block = 0;
    }
    uint8_t *image;
    if (block == 0) {
        image = h.blocks.Add(type, &block);
        if (block > 0x7FFFFF)
            RaiseError(h, kErrFileFull);
        DataBlock(image).SetFree(NewBlockFree(blockSize));
    } else {
        image = h.blocks.Change(block, type);
    }
    const int slot = DataBlock(image).Add(record.data(), size);
    return block << 8 | static_cast<uint32_t>(slot);
}

void DeleteChainRecord(Format2Handle &h, uint8_t type, uint32_t address, uint32_t length) {
    uint8_t *image = h.blocks.Change(address >> 8, type);
    DataBlock block(image);
    block.Remove(static_cast<int>(address & 0xFF), length);
    if (block.Count() == 0)
        h.blocks.Release(address >> 8);
}

} // namespace

int32_t AddChainRecord(Format2Handle &h, uint8_t type, int32_t index, const uint8_t *contents, int32_t length) {
    const uint32_t blockSize = h.layout().blockSize;
    if (length < 0 || uint32_t(length) + kChainRecordHeader + 2 > NewBlockFree(blockSize))
        RaiseError(h, kErrRecordSize);
    if (index < 0)
        RaiseError(h, kErrEndOfFile);
    TakeHeaderLock(h);
    File &file = h.file();
    std::vector<uint8_t> record(kChainRecordHeader + static_cast<size_t>(length));
    keyed::Put16(record.data() + 8, static_cast<uint16_t>(record.size()));
    if (length > 0)
        std::memcpy(record.data() + kChainRecordHeader, contents, static_cast<size_t>(length));

    // To the index: an existing record, or one past the last.
    uint32_t previous = 0, at = keyed::Get32(file.header + HeadOffset(type));
    for (int32_t i = 0; i < index; ++i) {
        if (at == 0)
            RaiseError(h, kErrEndOfFile);
        uint32_t skipped = 0;
        previous = at;
        at = keyed::Get32(ChainRecord(h, type, at, skipped));
    }
    uint32_t next = 0, oldLength = 0;
    if (at != 0) {
        const uint8_t *old = ChainRecord(h, type, at, oldLength);
        next = keyed::Get32(old);
        previous = keyed::Get32(old + 4);
        if (oldLength == record.size()) { // the same size: in place
            uint32_t unused = 0;
            std::memcpy(ChangeChainRecord(h, type, at, unused) + kChainRecordHeader, record.data() + kChainRecordHeader,
                        static_cast<size_t>(length));
            RaiseChangeCounter(file);
            ReleaseHeaderLock(h, true, true);
            return 0;
        }
    }
    keyed::Put32(record.data(), next);
    keyed::Put32(record.data() + 4, previous);
    const uint32_t placed = PlaceChainRecord(h, type, at != 0 ? at : previous, record);
    if (at != 0)
        DeleteChainRecord(h, type, at, oldLength);
    SetLink(h, type, previous, 0, placed);
    if (next != 0)
        SetLink(h, type, next, 4, placed);
    // Other processes drop their cached blocks when the counter moves.
    RaiseChangeCounter(file);
    ReleaseHeaderLock(h, true, true);
    return 0;
}

void RemoveChainRecord(Format2Handle &h, uint8_t type, int32_t index) {
    uint32_t at = keyed::Get32(h.file().header + HeadOffset(type)), length = 0;
    if (at == 0 || index < 0)
        RaiseError(h, kErrInvalidKey);
    const uint8_t *record = ChainRecord(h, type, at, length);
    for (int32_t i = 0; i < index; ++i) {
        at = keyed::Get32(record);
        if (at == 0)
            RaiseError(h, kErrInvalidKey);
        record = ChainRecord(h, type, at, length);
    }
    const uint32_t next = keyed::Get32(record), previous = keyed::Get32(record + 4);
    SetLink(h, type, previous, 0, next);
    if (next != 0)
        SetLink(h, type, next, 4, previous);
    DeleteChainRecord(h, type, at, length);
}

} // namespace orx::f2
