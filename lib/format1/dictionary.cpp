// Dictionary records: a doubly linked chain of slotted records in dictionary
// blocks, starting at header offset 243.
#include "format1.h"

#include "core/errors.h"
#include "slotted_block.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {
namespace {

// Caps the number of links followed, so links that form a circle raise an error instead of looping
// forever.
constexpr int64_t kLongestChain = 1 << 20;

struct DictionaryRecord {
    uint32_t next, previous;
    uint16_t total; // including the 10 bytes of links and length
    const uint8_t *contents;
};

// The address's low byte is the slot and the rest is the block address. Slot 0 is invalid, and a
// slot above the block's count byte at offset 5 is rejected.
DictionaryRecord ReadDictionaryRecord(Format1Handle &h, uint32_t address) {
    const uint32_t slot = address & 0xFF;
    if (slot == 0)
        RaiseError(h, kErrOffset);
    CacheBuffer &block = ReadBlock(h, address & ~0xFFu, kBlockDictionary);
    if (slot > block.bytes[5])
        RaiseError(h, kErrOffset);
    const uint32_t offset = Get16(block.bytes.data() + 6 + 2 * slot);
    const uint32_t usable = h.blockSize - 6;
    // The record's 10-byte head and then its whole length must end within the block's usable bytes
    // after the 6-byte block head.
    if (offset < 1 || offset + 10 > usable)
        RaiseError(h, kErrOffset);
    const uint8_t *record = block.bytes.data() + 6 + offset;
    DictionaryRecord result{Get32(record), Get32(record + 4), Get16(record + 8), record + 10};
    if (result.total < 10 || offset + result.total > usable)
        RaiseError(h, kErrOffset);
    return result;
}

// Sets the next (at 0) or previous (at 4) link of a dictionary record.
void SetLink(Format1Handle &h, uint32_t record, int at, uint32_t value) {
    CacheBuffer &block = ReadBlock(h, record & ~0xFFu, kBlockDictionary);
    const uint32_t offset = Get16(block.bytes.data() + 6 + 2 * (record & 0xFF));
    Put32(block.bytes.data() + 6 + offset + at, value);
    block.dirty = true;
}

// Stores a record in the block of `near` when it has room, else in a new
// dictionary block. Returns its address.
uint32_t StoreDictionaryRecord(Format1Handle &h, const std::vector<uint8_t> &record, uint32_t near) {
    const int size = static_cast<int>(record.size());
    if (near) {
        SlottedBlock block = LoadSlottedBlock(h, near & ~0xFFu, kBlockDictionary);
        // A record needs its own bytes plus a 2-byte slot entry. The count stays below 255 because
        // the slot number must fit the address's low byte.
        if (block.Count() < 255 && block.Free() >= size + 2) {
            const int slot = block.Add(record.data(), size);
            StoreSlottedBlock(h, block);
            return block.address | static_cast<uint32_t>(slot);
        }
    }
    SlottedBlock block = NewSlottedBlock(h, kBlockDictionary);
    // A record too large even for an empty block raises, so the new block is never linked into the
    // chain.
    if (block.Free() < size + 2)
        RaiseError(h, kErrRecordSize);
    const int slot = block.Add(record.data(), size);
    StoreSlottedBlock(h, block);
    return block.address | static_cast<uint32_t>(slot);
}

void RemoveDictionaryRecord(Format1Handle &h, uint32_t address, int size) {
    SlottedBlock block = LoadSlottedBlock(h, address & ~0xFFu, kBlockDictionary);
    block.Remove(static_cast<int>(address & 0xFF), size);
    StoreSlottedBlock(h, block);
    // A block left with no records is given back.
    if (block.Count() == 0)
        ReleaseBlock(h, block.address);
}

} // namespace

int32_t DictionaryAdd(Format1Handle &h, int32_t index, const void *contents, int32_t length) {
    File &file = h.file();
    ClearLastRecord(h);
    // The record with its 10-byte head must leave room in a block. With a 1024-byte block,
    // contents of up to 1004 bytes pass.
    if (length < 0 || length + 10 > static_cast<int32_t>(h.blockSize) - 10)
        RaiseError(h, kErrLength);
    TakeHeaderLock(h);
    std::vector<uint8_t> record(10 + static_cast<size_t>(length), 0);
    Put16(record.data() + 8, static_cast<uint16_t>(record.size()));
    std::memcpy(record.data() + 10, contents, length);

    // Walk to record `index`: `at` is it (0 when the chain ends first), and
    // `last` the record visited before it.
    const bool forward = index >= 0;
    // A negative index walks previous links, a positive one walks next links; index 0 is the chain
    // head.
    const int64_t steps = forward ? index : -static_cast<int64_t>(index);
    uint32_t at = Get32(file.header + 243), last = 0;
    int64_t step = 0;
    for (; at != 0 && step < steps; ++step) {
        if (step > kLongestChain)
            RaiseError(h, kErrOffset);
        DictionaryRecord visited = ReadDictionaryRecord(h, at);
        last = at;
        at = forward ? visited.next : visited.previous;
    }
    // Ending exactly one step past the last record appends. With three records, index 3 appends
    // after the third, while index 4 raises.
    if (at == 0 && step < steps)
        RaiseError(h, kErrEndOfFile); // more than one place beyond the end

    if (at != 0) {
        DictionaryRecord old = ReadDictionaryRecord(h, at);
        // A record of unchanged total length is overwritten in the same slot, and its links stay
        // as they are.
        if (old.total == record.size()) { // same length: in place
            CacheBuffer &block = ReadBlock(h, at & ~0xFFu, kBlockDictionary);
            const uint32_t offset = Get16(block.bytes.data() + 6 + 2 * (at & 0xFF));
            std::memcpy(block.bytes.data() + 6 + offset + 10, contents, length);
            block.dirty = true;
        } else {
            const uint32_t next = old.next, previous = old.previous;
            // A changed length moves the record. It is removed, stored with its old links near a
            // neighbour, both neighbours are relinked to the new address, and the header's head
            // pointer is updated if it pointed at the old record.
            RemoveDictionaryRecord(h, at, old.total);
            Put32(record.data(), next);
            Put32(record.data() + 4, previous);
            const uint32_t placed = StoreDictionaryRecord(h, record, previous ? previous : next);
            if (previous)
                SetLink(h, previous, 0, placed);
            if (next)
                SetLink(h, next, 4, placed);
            if (Get32(file.header + 243) == at) {
                Put32(file.header + 243, placed);
                file.state |= kStateHeaderDirty;
            }
        }
    } else {
        // Appended at either end of the chain, or the chain's first record.
        Put32(record.data() + (forward ? 4 : 0), last);
        const uint32_t placed = StoreDictionaryRecord(h, record, last);
        if (last) {
            SetLink(h, last, forward ? 0 : 4, placed);
        } else {
            Put32(file.header + 243, placed);
            file.state |= kStateHeaderDirty;
        }
    }
    // The header is marked dirty on every path, including the in-place overwrite.
    file.state |= kStateHeaderDirty;
    ReleaseHeaderLock(h, false);
    return 0;
}

int32_t DictionaryRead(Format1Handle &h, int32_t index, void *buffer, int32_t size) {
    File &file = h.file();
    ClearLastRecord(h);
    TakeHeaderLock(h);
    uint32_t address = Get32(file.header + 243);
    // An empty chain raises kErrInvalidKey, as does walking past either end below.
    if (address == 0)
        RaiseError(h, kErrInvalidKey);
    DictionaryRecord record = ReadDictionaryRecord(h, address);
    const int64_t steps = index < 0 ? -static_cast<int64_t>(index) : index;
    for (int64_t step = 0; step < steps; ++step) {
        if (step > kLongestChain)
            RaiseError(h, kErrOffset); // links that go round in a circle
        address = index > 0 ? record.next : record.previous;
        if (address == 0)
            RaiseError(h, kErrInvalidKey);
        record = ReadDictionaryRecord(h, address);
    }
    // The full stored length is returned even when the buffer is smaller. The buffer is
    // zero-filled and receives a truncated copy, and a size of 0 or less only queries the length.
    const int32_t length = record.total - 10;
    if (size > 0) {
        std::memset(buffer, 0, size);
        std::memcpy(buffer, record.contents, std::min(size, length));
    }
    ReleaseHeaderLock(h, false);
    return length;
}

} // namespace orx::f1
