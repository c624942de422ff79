// Records whose fields carry length prefixes instead of separators: each
// field starts with the length of its text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orx {

// Reads the length prefix at *at, no further than end, and moves *at past
// it. A byte below 0x80 is the length itself; 0xF1 is followed by a one-byte
// length and 0xF2 by a two-byte big-endian one; any other byte gives its low
// three bits, plus one when its high nibble is 9. False when the prefix runs
// past end.
inline bool ReadLengthPrefix(const uint8_t *data, size_t end, size_t *at, size_t *length) {
    if (*at >= end)
        return false;
    const uint8_t b = data[(*at)++];
    if (b < 0x80) {
        *length = b;
    } else if (b == 0xF1) {
        if (end - *at < 1)
            return false;
        *length = data[(*at)++];
    } else if (b == 0xF2) {
        if (end - *at < 2)
            return false;
        *length = static_cast<size_t>(data[*at] << 8 | data[*at + 1]);
        *at += 2;
    } else {
        *length = static_cast<size_t>((b & 7) + ((b & 0xF0) == 0x90 ? 1 : 0));
    }
    return true;
}

} // namespace orx
