/*
 * Locates one field of record data. Separated data is scanned with memchr for the separator byte.
 * Length-prefixed data is walked prefix by prefix through ReadLengthPrefix. A field the data lacks
 * comes back empty at the end of the data.
 */
#include "fields.h"

#include <algorithm>
#include <cstring>

namespace orx::keyed {
namespace {

// The first byte from `from` on, or `to` when there is none.
size_t FindByte(const uint8_t *data, size_t from, size_t to, uint8_t byte) {
    if (from >= to)
        return to;
    const void *found = std::memchr(data + from, byte, to - from);
    return found ? static_cast<size_t>(static_cast<const uint8_t *>(found) - data) : to;
}

} // namespace

std::optional<FieldSpan> FindPrefixedField(const uint8_t *data, size_t length, int32_t field,
                                           bool fourByteLengths) {
    size_t at = 0, fieldLength = 0;
    for (int32_t n = 1; n <= field; ++n) {
        if (!ReadLengthPrefix(data, length, &at, &fieldLength, fourByteLengths))
            return std::nullopt;
        if (n < field) {
            // This compares against the bytes left, so at + fieldLength cannot overflow.
            if (fieldLength > length - at)
                return std::nullopt;
            at += fieldLength;
        }
    }
    // Only the target field is clamped, so a cut-off last field ends with the data. For bytes 02 a
    // b 03 x y, field 2 gives start 4 with length min(3, 2) = 2.
    return FieldSpan{at, std::min(fieldLength, length - at)};
}

FieldSpan FindDataField(const uint8_t *data, size_t length, int separator, int32_t field, bool fourByteLengths) {
    const FieldSpan missing{length, 0};
    if (field == 0)
        return {0, length};
    if (separator == kLengthPrefixes)
        return FindPrefixedField(data, length, field, fourByteLengths).value_or(missing);
    size_t start = 0;
    // For "ab,cd" with ',', field 2 starts at 3 and is 2 long. For field 3, the second search
    // finds no comma, so the result is {5, 0}.
    for (int32_t n = 1; n < field; ++n) {
        const size_t at = FindByte(data, start, length, static_cast<uint8_t>(separator));
        if (at == length)
            return missing;
        start = at + 1;
    }
    return {start, FindByte(data, start, length, static_cast<uint8_t>(separator)) - start};
}

} // namespace orx::keyed
