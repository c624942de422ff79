// Dictionary records: a doubly linked chain of slotted records in dictionary
// blocks, starting at header offset 243.
#include "format1.h"

#include "core/errors.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {
namespace {

constexpr int64_t kLongestChain = 1 << 20;

struct DictionaryRecord {
    uint32_t next, previous;
    uint16_t total; // including the 10 bytes of links and length
    const uint8_t *contents;
};

DictionaryRecord ReadDictionaryRecord(Format1Handle &h, uint32_t address) {
    const uint32_t slot = address & 0xFF;
    if (slot == 0)
        RaiseError(h, kErrOffset);
    CacheBuffer &block = ReadBlock(h, address & ~0xFFu, kBlockDictionary);
    if (slot > block.bytes[5])
        RaiseError(h, kErrOffset);
    const uint32_t offset = Get16(block.bytes.data() + 6 + 2 * slot);
    const uint32_t usable = h.blockSize - 6;
    if (offset < 1 || offset + 10 > usable)
        RaiseError(h, kErrOffset);
    const uint8_t *record = block.bytes.data() + 6 + offset;
    DictionaryRecord result{Get32(record), Get32(record + 4), Get16(record + 8), record + 10};
    if (result.total < 10 || offset + result.total > usable)
        RaiseError(h, kErrOffset);
    return result;
}

} // namespace

int32_t DictionaryRead(Format1Handle &h, int32_t index, void *buffer, int32_t size) {
    File &file = h.file();
    ClearLastRecord(file);
    TakeHeaderLock(h);
    uint32_t address = Get32(file.header + 243);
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
    const int32_t length = record.total - 10;
    if (size > 0) {
        std::memset(buffer, 0, size);
        std::memcpy(buffer, record.contents, std::min(size, length));
    }
    ReleaseHeaderLock(h, false);
    return length;
}

} // namespace orx::f1
