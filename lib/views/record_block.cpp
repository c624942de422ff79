/*
 * Walks a record block once, storing each record's offset and length. For 00 02, 00 00 00 03
 * "abc", 00 00 00 00 it yields {6,3} and {13,0}.
 */
#include "record_block.h"

namespace orx {

bool ParseRecordBlock(const uint8_t *bytes, size_t size, std::vector<RecordSpan> &records) {
    records.clear();
    if (size < 2)
        return false;
    const size_t count = static_cast<size_t>(bytes[0]) << 8 | bytes[1];
    size_t at = 2;
    for (size_t i = 0; i < count; ++i) {
        if (size - at < 4)
            return false;
        const size_t length = static_cast<size_t>(bytes[at]) << 24 | static_cast<size_t>(bytes[at + 1]) << 16 |
                              static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
        at += 4;
        // Here at never exceeds size, so size - at cannot wrap.
        if (length > size - at)
            return false;
        records.push_back({at, length});
        at += length;
        if (length == 0)
            break;
    }
    return true;
}

} // namespace orx
