// Key nodes: a 6-byte block header whose byte 5 counts the entries, then the
// entries. An entry is a 4-byte big-endian pointer (above 0 a child node,
// else the negated record address of a leaf entry), the key value's length
// byte (0xFF: the entry that ends sequential reading) and the key bytes.
#pragma once

#include "byte_order.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace orx::keyed {

constexpr int kNodeHeader = 6;
constexpr int kNodeCount = 5; // the count byte
constexpr int kEntryValue = 4; // the length byte, followed by the key bytes
constexpr uint8_t kEndMarker = 0xFF;

// Widths of a key of length L: its value with the length byte, and an entry.
constexpr int KeyWidth(int32_t keyLength) { return keyLength + 1; }
constexpr int EntryWidth(int32_t keyLength) { return keyLength + 5; }
inline int EntriesPerNode(uint32_t blockSize, int entryWidth) {
    return std::min<int>(255, (static_cast<int>(blockSize) - kNodeHeader) / entryWidth);
}

inline int32_t EntryPointer(const uint8_t *entry) { return static_cast<int32_t>(Get32(entry)); }
inline uint32_t RecordAddressOf(int32_t pointer) { return pointer > 0 ? 0 : 0u - static_cast<uint32_t>(pointer); }

// Unsigned byte order of n bytes, eight at a time as big-endian words: a
// search compares a key at every step, and keys are short, so the loop
// beats a library call.
inline int CompareKeyBytes(const uint8_t *a, const uint8_t *b, int n) {
    for (; n >= 8; a += 8, b += 8, n -= 8) {
        uint64_t x, y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y) {
            x = Get64(a), y = Get64(b);
            return x < y ? -1 : 1;
        }
    }
    for (; n > 0; ++a, ++b, --n)
        if (*a != *b)
            return int(*a) - int(*b);
    return 0;
}

// Key values in entry order: the key bytes first (unsigned, every one of the
// key's, counted or not), then the length bytes.
inline int CompareKeyValues(const uint8_t *a, const uint8_t *b, int keyWidth) {
    const int c = CompareKeyBytes(a + 1, b + 1, keyWidth - 1);
    return c != 0 ? c : int(a[0]) - int(b[0]);
}
inline int CompareEntry(const uint8_t *entry, const uint8_t *value, int keyWidth) {
    return CompareKeyValues(entry + kEntryValue, value, keyWidth);
}

// The entries of one node, as a search reads them.
struct NodeEntries {
    const uint8_t *entries;
    int count;
    int width;

    const uint8_t *Entry(int i) const { return entries + i * width; }
    int32_t Pointer(int i) const { return EntryPointer(Entry(i)); }
};

// The first entry not below value, and whether it equals it.
// Unsigned indexes: the halving is a shift, and the count (at most 255)
// cannot overflow the sum.
inline int LowerBound(const NodeEntries &node, const uint8_t *value, int keyWidth, bool *exact) {
    const uint8_t *values = node.entries + kEntryValue;
    const size_t width = static_cast<size_t>(node.width), count = static_cast<size_t>(node.count);
    size_t low = 0, high = count;
    while (low < high) {
        const size_t middle = (low + high) / 2;
        if (CompareKeyValues(values + middle * width, value, keyWidth) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    *exact = low < count && CompareKeyValues(values + low * width, value, keyWidth) == 0;
    return static_cast<int>(low);
}

} // namespace orx::keyed
