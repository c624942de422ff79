// Numbering new records: the numeric key segments (flags 0x0200, 0x0800,
// 0x1000) up to the file's numeric segment name fields that a new record
// may leave empty or zero; such a field receives the file's next sequence
// number, in decimal or as a little-endian binary number.
#pragma once

#include "key_schema.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orx::keyed {

struct NumberingRules {
    int numericSegment = -1; // the last numeric segment of the file, -1 for none
    size_t maxData = SIZE_MAX; // the most data a widened field may leave
    bool mayReplace = false; // the write may replace a record: an empty number refuses it (3)
    // A field shorter than its segment is refused (7) when the segment
    // starts inside the field or fields carry length prefixes, instead of
    // being widened.
    bool shortFieldRefused = false;
    // A number wider than its field refuses the record (4) instead of being
    // cut to its low digits or bytes (a 1-byte field always refuses one
    // above 255).
    bool overflowRefused = false;
};

struct Numbering {
    int32_t error = 0;   // 0, or the error number that refuses the record (3, 4, 7, 12, 13)
    bool countOn = true; // false: a field held a number or other characters of its own
};

// Fills the empty numbered fields of a record (area: key byte and primary
// key area; data) from counter + 1, and raises counter to a number a field
// already holds when that is higher.
Numbering NumberNewRecord(const KeySchema &schema, const NumberingRules &rules, std::vector<uint8_t> &area,
                          std::vector<uint8_t> &data, uint32_t &counter);

} // namespace orx::keyed
