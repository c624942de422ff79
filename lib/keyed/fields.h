// Fields of record data: separated by a byte, or each preceded by a length
// prefix that gives the length of its text.
#pragma once

#include "byte_order.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace orx::keyed {

// The separator value of files whose fields carry length prefixes.
constexpr int kLengthPrefixes = -1;

// Reads the length prefix at *at, no further than end, and moves *at past
// it. A byte below 0x80 is the length itself; 0xF1 is followed by a one-byte
// length and 0xF2 by a two-byte big-endian one (and, with fourByteLengths,
// 0xF4 by a four-byte one); any other byte gives its low three bits, plus one
// when its high nibble is 9. False when the prefix runs past end.
inline bool ReadLengthPrefix(const uint8_t *data, size_t end, size_t *at, size_t *length,
                             bool fourByteLengths = false) {
    if (*at >= end)
        return false;
    const uint8_t b = data[(*at)++];
    const size_t following = b == 0xF1 ? 1 : b == 0xF2 ? 2 : b == 0xF4 && fourByteLengths ? 4 : 0;
    if (end - *at < following)
        return false;
    if (b < 0x80)
        *length = b;
    else if (following == 1)
        *length = data[*at];
    else if (following == 2)
        *length = Get16(data + *at);
    else if (following == 4)
        *length = Get32(data + *at);
    else
        *length = static_cast<size_t>((b & 7) + ((b & 0xF0) == 0x90 ? 1 : 0));
    *at += following;
    return true;
}

// Where a field lies in the data.
struct FieldSpan {
    size_t start = 0;
    size_t length = 0;
};

// Field `field` (from 1) of length-prefixed data: it starts after its own
// prefix, behind the first field - 1 fields, and ends where its prefix says
// or with the data. Nothing when a prefix or a field before it runs past the
// data.
std::optional<FieldSpan> FindPrefixedField(const uint8_t *data, size_t length, int32_t field,
                                           bool fourByteLengths);

// Field `field` of the data: 0 the data as a whole; n >= 1 the text between
// the (n - 1)-th and the n-th separator, or the n-th length-prefixed field
// when separator is kLengthPrefixes. A field the data does not have is empty
// and starts at the end of the data.
FieldSpan FindDataField(const uint8_t *data, size_t length, int separator, int32_t field, bool fourByteLengths);

} // namespace orx::keyed
