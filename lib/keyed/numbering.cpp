/*
 * Numbers a new record's empty numeric key fields from a running counter. For each numeric segment
 * up to the file's last one, LocateField finds the field in the primary key area or the data, and
 * the segment's bytes are read either as a little-endian binary number or as blank-padded decimal
 * text. A nonzero value only lifts the counter. A zero or blank value is replaced by counter + 1,
 * and a field too short for its segment is widened first. The first refusal returns its error
 * number at once.
 */
#include "numbering.h"

#include "fields.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orx::keyed {
namespace {

// Either text bit makes a numeric segment decimal even when the binary bit is set; the zero-filled
// bit pads with '0' instead of spaces.
constexpr uint32_t kTextNumber = 0x0800 | 0x1000;
constexpr uint32_t kZeroFilled = 0x0800;
constexpr uint32_t kBinaryNumber = 0x0200;
constexpr int32_t kErrInvalidKey = 3, kErrEndOfFile = 4, kErrLength = 7, kErrKeySize = 12, kErrRecordSize = 13;

// Where a segment's field lies: in the primary key area or in the data.
struct FieldPlace {
    bool inArea = false;
    size_t start = 0;  // offset in the area (after the length byte) or the data
    size_t length = 0; // bytes the field has now
};

// Like key building finds a field, except that a length prefix 0xF4 is
// followed by a 4-byte length.
FieldPlace LocateField(const KeySchema &schema, const Segment &segment, const std::vector<uint8_t> &area,
                       const std::vector<uint8_t> &data) {
    // The area's length byte keeps its count in the low 7 bits, capped by the bytes the area
    // really holds.
    if (segment.field == kKeyAreaField)
        return {true, 0, std::min<size_t>(area[0] & 0x7F, area.size() - 1)};
    const FieldSpan span = FindDataField(data.data(), data.size(), schema.separator, segment.field, true);
    return {false, span.start, span.length};
}

// The number a text field holds: digits with spaces or zero bytes around.
// False when it holds something else.
bool ReadTextNumber(const uint8_t *bytes, size_t length, uint64_t *number) {
    size_t first = 0, last = length;
    auto blank = [](uint8_t b) { return b == ' ' || b == 0; };
    while (first < last && blank(bytes[first]))
        ++first;
    while (last > first && blank(bytes[last - 1]))
        --last;
    *number = 0;
    // Each digit is folded in with a clamp at UINT64_MAX / 20, so the next × 10 + 9 never
    // overflows. "  42 " reads as 42, and an all-blank field reads as 0, which the caller treats
    // as empty.
    for (size_t i = first; i < last; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
        *number = std::min<uint64_t>(*number * 10 + (bytes[i] - '0'), UINT64_MAX / 20);
    }
    return true;
}

} // namespace

Numbering NumberNewRecord(const KeySchema &schema, const NumberingRules &rules, std::vector<uint8_t> &area,
                          std::vector<uint8_t> &data, uint32_t &counter) {
    Numbering result;
    // Without even the length byte there is nothing to number, and the default result (no error,
    // countOn true) is returned.
    if (area.empty())
        return result;
    for (int i = 0; i <= rules.numericSegment && i < static_cast<int>(schema.segments.size()); ++i) {
        const Segment &segment = schema.segments[i];
        if (!(segment.flags & kSegNumeric))
            continue;
        FieldPlace place = LocateField(schema, segment, area, data);
        std::vector<uint8_t> &bytes = place.inArea ? area : data;
        // Offsets into the area skip its leading length byte.
        const size_t base = place.inArea ? 1 : 0;
        const size_t from = place.start + std::min<size_t>(segment.offset, place.length);
        // Example: with a 3-byte field and a segment at offset 1 of length 4, present is 2, so the
        // field is widened by 2 bytes.
        const size_t present = place.length > size_t(segment.offset) ? std::min<size_t>(segment.length, place.length - segment.offset) : 0;
        const bool binary = (segment.flags & kBinaryNumber) && !(segment.flags & kTextNumber);
        uint64_t number = 0;
        if (binary) {
            // A binary number must fill a byte, 16 bits or 32 bits; when fewer bytes are present,
            // they are read as the low ones.
            if (segment.length != 1 && segment.length != 2 && segment.length != 4)
                return {kErrLength, result.countOn};
            for (size_t b = 0; b < present; ++b)
                number |= uint64_t(bytes[base + from + b]) << (8 * b);
        } else if (!ReadTextNumber(bytes.data() + base + from, present, &number)) {
            result.countOn = false; // not a number: left as it is
            continue;
        }
        // A number the record already gives is kept and only lifts the counter, capped at
        // UINT32_MAX.
        if (number != 0) {
            counter = static_cast<uint32_t>(std::max<uint64_t>(counter, std::min<uint64_t>(number, UINT32_MAX)));
            result.countOn = false;
            continue;
        }
        if (rules.mayReplace)
            return {kErrInvalidKey, result.countOn};
        if (counter == UINT32_MAX)
            return {kErrEndOfFile, result.countOn};
        // Only the field receives next; counter itself is not changed here.
        const uint64_t next = uint64_t(counter) + 1;
        if (present < size_t(segment.length)) { // widen the field first
            // Widening the area only raises its length byte, within bytes the area already has.
            // Widening the data inserts zero bytes right after the present part, so the fields
            // after it move.
            if (rules.shortFieldRefused && (segment.offset != 0 || schema.separator == kLengthPrefixes))
                return {kErrLength, result.countOn};
            const size_t missing = segment.length - present;
            if (place.inArea) {
                if (from + segment.length > area.size() - 1)
                    return {kErrKeySize, result.countOn};
                area[0] = static_cast<uint8_t>(std::max<size_t>(area[0] & 0x7F, from + segment.length));
            } else {
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(from + present), missing, 0);
                if (bytes.size() > rules.maxData)
                    return {kErrRecordSize, result.countOn};
            }
        }
        uint8_t *field = bytes.data() + base + from;
        if (binary) {
            // A 1-byte field always refuses a number past 255. A 2-byte field refuses past 65535
            // only under overflowRefused and otherwise keeps the low 16 bits.
            if ((segment.length == 1 && next > 255) || (rules.overflowRefused && segment.length == 2 && next > 65535))
                return {kErrEndOfFile, result.countOn};
            for (int b = 0; b < segment.length; ++b)
                field[b] = static_cast<uint8_t>(next >> (8 * b));
        } else {
            const std::string digits = std::to_string(next);
            if (rules.overflowRefused && digits.size() > size_t(segment.length))
                return {kErrEndOfFile, result.countOn};
            // The digits are right-aligned and padded: next 7 in a 4-byte zero-filled field gives
            // "0007", and next 1234 in a 3-byte field keeps the low digits "234".
            std::memset(field, (segment.flags & kZeroFilled) ? '0' : ' ', segment.length);
            const size_t shown = std::min(digits.size(), size_t(segment.length));
            std::memcpy(field + segment.length - shown, digits.data() + digits.size() - shown, shown);
        }
    }
    return result;
}

} // namespace orx::keyed
