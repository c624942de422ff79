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
constexpr uint32_t kSegDescending = 0x0080;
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

// Where the two keyed formats build and compare key values differently.
struct KeyDialect {
    // A segment takes only the bytes its field gives, inner ones too, and a
    // reversed one ends where those bytes end (format 2). Otherwise inner
    // segments are filled out to their full length and a reversed segment
    // ends at its full length (format 1).
    bool segmentsAsTaken = false;
    // A caller's key is complemented by segment flag 0x0080 (format 2)
    // rather than by the length byte's descending bit.
    bool complementByFlag = false;
    // A descending segment's length byte counts whole, bit 0x80 included, in
    // the key length (format 2), which widens the key's entries.
    bool lengthCountsDescendingBit = false;
};

struct KeySchema {
    int32_t maxDataLength = 0;
    int32_t primaryKeyLength = 0;
    int separator = 0x8A; // or kLengthPrefixes
    // Every segment of a key value takes its full length, the last one too
    // (format 1: after key 0's sequence number; format 2: before any suffix).
    bool paddedKeys = false;
    // A failed search climbs to the next subtree only when its caller asks
    // for it, not by default for the keys whose values carry a suffix.
    bool climbOnlyWhenAsked = false;
    KeyDialect dialect;
    KeyDescription keys[kMaxKeys];
    std::vector<Segment> segments; // key by key, in key order
};

// Whether the stored values of a key end with a 4-byte suffix that callers
// do not give: every alternate key, and key 0 when it carries the sequence.
inline bool KeyHasSuffix(const KeySchema &schema, int key) {
    return key != 0 || (schema.keys[0].flags & kKeySequence);
}

// What one segment adds to its key's length.
inline int32_t SegmentKeyLength(const KeySchema &schema, const Segment &segment) {
    return segment.length + (segment.descending && schema.dialect.lengthCountsDescendingBit ? 0x80 : 0);
}

// Whether a key holds each visible value once: key 0 unless its values end
// with the sequence number, an alternate key when it says so.
inline bool KeyIsUnique(const KeySchema &schema, int key) {
    return key == 0 ? !(schema.keys[0].flags & kKeySequence) : (schema.keys[key].flags & kKeyUnique) != 0;
}

} // namespace orx::keyed
