// What a keyed file says about its keys: the segments each key is built
// from, the key descriptions, and the record shape that key building reads.
// Each format decodes its own header into this.
#pragma once

#include "fields.h"

#include <cstdint>
#include <vector>

namespace orx::keyed {

constexpr int kMaxKeys = 16;

// The field number of a segment over the record's primary key area.
constexpr int kKeyAreaField = 0xFF;

// Segment flag word bits.
constexpr uint32_t kSegUpper = 0x0002;
constexpr uint32_t kSegLower = 0x0004;
constexpr uint32_t kSegAccents = 0x0008;
constexpr uint32_t kSegReversed = 0x0010 | 0x0200;
constexpr uint32_t kSegSkipEmpty = 0x0040;
constexpr uint32_t kSegSingleEmpty = 0x0100;
constexpr uint32_t kSegZeroEnds = 0x0400;
constexpr uint32_t kSegNumeric = 0x0200 | 0x0800 | 0x1000;
constexpr uint32_t kSegSigned = 0x2000;

// Key flags.
constexpr uint32_t kKeyUnique = 0x01;
constexpr uint32_t kKeySequence = 0x20;

struct Segment {
    int key = 0;
    int field = 0;  // 0 whole data, 1..254 n-th field, kKeyAreaField primary key area
    int offset = 0; // within the field
    int length = 0;
    bool descending = false;
    uint32_t flags = 0;
    uint8_t pad = 0;
};

struct KeyDescription {
    int32_t length = 0; // L(k): key bytes stored in an entry, suffix included
    uint32_t flags = 0;
    int segmentCount = 0;
    int firstSegment = 0;
};

struct KeySchema {
    int32_t maxDataLength = 0;
    int32_t primaryKeyLength = 0;
    int separator = 0x8A; // or kLengthPrefixes
    // Every segment of a key value takes its full length, the last one too.
    bool paddedKeys = false;
    KeyDescription keys[kMaxKeys];
    std::vector<Segment> segments; // key by key, in key order
};

// Whether the stored values of a key end with a 4-byte suffix that callers
// do not give: every alternate key, and key 0 when it carries the sequence.
inline bool KeyHasSuffix(const KeySchema &schema, int key) {
    return key != 0 || (schema.keys[0].flags & kKeySequence);
}

} // namespace orx::keyed
