/*
 * Builds the key value that a record contributes to a key, and converts a caller's key between the
 * caller's form and the stored form. BuildKeyValue walks the key's segments in order, finding each
 * segment's bytes with FindField and folding them with Fold. It then reverses, sign-flips,
 * complements and pads each segment, appends the sequence number and suffix, and finally writes
 * the length byte. TransformKey applies the same per-segment steps to a value that already exists,
 * in either direction. FormsAlike tells a caller when those steps would change nothing.
 */
#include "key_value.h"

#include "byte_order.h"
#include "collation.h"

#include <algorithm>
#include <cstring>

namespace orx::keyed {
namespace {

// The bytes a segment reads and how many of them there are. A null pointer with length 0 means no
// bytes.
struct Field {
    const uint8_t *bytes = nullptr;
    int32_t length = 0;
};

// The bytes of the record a segment reads: its primary key area or a field
// of its data, each cut to what the file allows.
Field FindField(const KeySchema &schema, const Segment &segment, const uint8_t *record) {
    // The primary key area holds its length in byte 0 (bits 0x7F) and its bytes from byte 1. A
    // 16-bit data length (bits 0x7FFF) follows the area, then the data. For example, with an area
    // of 10, the data length is at bytes 11-12 and the data starts at byte 13.
    const int32_t area = schema.primaryKeyLength;
    if (segment.field == kKeyAreaField)
        return {record + 1, std::min<int32_t>(record[0] & 0x7F, area)};
    const uint8_t *data = record + 3 + area;
    const int32_t dataLength = std::min<int32_t>(Get16(record + 1 + area) & 0x7FFF, schema.maxDataLength);
    // A negative clamped length becomes 0, so an empty data area is searched.
    const FieldSpan span = FindDataField(data, static_cast<size_t>(std::max(dataLength, 0)), schema.separator,
                                         segment.field, false);
    return {data + span.start, static_cast<int32_t>(span.length)};
}

// Accent folding runs first; after it, upper folding wins over lower when both flags are set.
uint8_t Fold(const Segment &segment, uint8_t byte) {
    if (!(segment.flags & (kSegAccents | kSegUpper | kSegLower)))
        return byte;
    const CollationTables &tables = Collation();
    if (segment.flags & kSegAccents)
        byte = tables.accent[byte];
    if (segment.flags & kSegUpper)
        byte = tables.upper[byte];
    else if (segment.flags & kSegLower)
        byte = tables.lower[byte];
    return byte;
}

} // namespace

void BuildKeyValue(const KeySchema &schema, int key, const uint8_t *record, uint8_t *out, uint32_t suffix,
                   std::optional<uint32_t> sequence) {
    const KeyDescription &description = schema.keys[key];
    const bool asTaken = schema.dialect.segmentsAsTaken;
    // Starts from all zeros over the length byte and the L key bytes.
    std::memset(out, 0, description.length + 1);
    int32_t at = 1;
    // In format 1 the last segment's padding is held back here, so that the sequence number and
    // the suffix sit right after the taken bytes.
    int pendingPad = 0;
    uint8_t pendingFill = 0;
    bool markedEmpty = false;
    for (int i = 0; i < description.segmentCount; ++i) {
        const Segment &segment = schema.segments[description.firstSegment + i];
        const bool last = i == description.segmentCount - 1;
        Field field = FindField(schema, segment, record);
        if (segment.offset < field.length) {
            field.bytes += segment.offset;
            field.length -= segment.offset;
        } else {
            field.length = 0;
        }
        // For example, a segment of length 8 over 5 field bytes gives taken 5 and pad 3.
        const int taken = std::min<int>(segment.length, field.length);
        // The bytes are XORed with fill, so a descending segment is stored complemented.
        const uint8_t fill = segment.descending ? 0xFF : 0x00;
        int pad = segment.length - taken;
        bool allPad = true;
        if (segment.flags == 0) {
            for (int j = 0; j < taken; ++j)
                out[at + j] = field.bytes[j] ^ fill;
            allPad = false; // only flagged segments test for emptiness
        } else {
            const bool reversed = segment.flags & kSegReversed;
            // Reversed segments of format 1 take their whole length: fill
            // bytes first, then the taken bytes in reverse order, ending at
            // its end. Format 2 reverses the taken bytes where they stand.
            const bool endAligned = reversed && !asTaken;
            // For example, with a length of 8 and taken 5, three fill bytes go first and the taken
            // bytes land at at+3 to at+7. The segment then needs no pad.
            uint8_t *stored = out + at + (endAligned ? segment.length - taken : 0);
            if (endAligned) {
                std::memset(out + at, fill, segment.length - taken);
                pad = 0;
            }
            int source = 0;
            for (int j = 0; j < taken; ++j) {
                // Once a zero byte ends the field under kSegZeroEnds, source jumps to the end and
                // every later byte is 0.
                uint8_t byte = source < field.length ? Fold(segment, field.bytes[source]) : 0;
                if ((segment.flags & kSegZeroEnds) && byte == 0)
                    source = field.length; // the rest stays zero
                else
                    ++source;
                // Emptiness is tested on the folded byte before the complement, against the
                // segment's pad byte.
                if (byte != segment.pad)
                    allPad = false;
                stored[reversed ? taken - 1 - j : j] = byte ^ fill;
            }
            // Flips the top bit of the first stored byte, which for a reversed segment is the
            // field's last taken byte.
            if ((segment.flags & kSegSigned) && taken > 0)
                stored[0] ^= 0x80;
            // A value left all zero, with length byte 0, tells the caller that this record has no
            // entry in the key.
            if ((segment.flags & kSegSkipEmpty) && allPad) {
                std::memset(out, 0, description.length + 1);
                return; // no entry in this key
            }
            if ((segment.flags & kSegSingleEmpty) && allPad)
                markedEmpty = true;
            if (endAligned)
                at += segment.length - taken;
        }
        at += taken;
        if (asTaken) {
            // Filled out only with fixed-length keys, each segment before
            // anything that follows it.
            if (schema.paddedKeys) {
                std::memset(out + at, fill, pad);
                at += pad;
            }
        } else if (!last) {
            std::memset(out + at, fill, pad);
            at += pad;
        } else {
            pendingPad = pad;
            pendingFill = fill;
        }
    }
    // A sequence flag on a later segment leaves the key no room for it.
    if (key == 0 && sequence && (description.flags & kKeySequence) && at + 4 <= description.length + 1) {
        Put32(out + at, *sequence);
        at += 4;
    }
    if (schema.paddedKeys) {
        std::memset(out + at, pendingFill, pendingPad);
        at += pendingPad;
        pendingPad = 0;
    }
    // kSegSingleEmpty empties the value only for a key of one segment.
    if (markedEmpty && description.segmentCount == 1) {
        std::memset(out, 0, description.length + 1);
        return;
    }
    if (key > 0) {
        Put32(out + at, suffix);
        at += 4;
    }
    // The length byte counts the bytes written after it, including the sequence number and the
    // suffix.
    out[0] = static_cast<uint8_t>(at - 1);
    // Format 1 without padded keys writes the held-back padding after the counted bytes, cut to
    // the room left.
    std::memset(out + at, pendingFill, std::min<int>(pendingPad, description.length + 1 - at));
}

namespace {

// Format 2 reads the flag bit; format 1 reads the segment's own descending field.
bool Descending(const KeySchema &schema, const Segment &segment) {
    return schema.dialect.complementByFlag ? (segment.flags & kSegDescending) != 0 : segment.descending;
}

// The segment flags whose steps TransformKey takes.
constexpr uint32_t kTransformingFlags = kSegZeroEnds | kSegReversed | kSegSigned | kSegAccents | kSegUpper | kSegLower;

} // namespace

// True when no segment is descending or has a transforming flag, so both forms of a value are the
// same bytes.
bool FormsAlike(const KeySchema &schema, int key) {
    const KeyDescription &description = schema.keys[key];
    for (int i = 0; i < description.segmentCount; ++i) {
        const Segment &segment = schema.segments[description.firstSegment + i];
        if (Descending(schema, segment) || (segment.flags & kTransformingFlags))
            return false;
    }
    return true;
}

void TransformKey(const KeySchema &schema, int key, uint8_t *value, KeyForm to) {
    const KeyDescription &description = schema.keys[key];
    // The segments cover only as many bytes as the length byte counts. The last segment can be cut
    // short, and bytes past all the segments are left alone.
    int remaining = value[0];
    uint8_t *at = value + 1;
    for (int i = 0; i < description.segmentCount && remaining > 0; ++i) {
        const Segment &segment = schema.segments[description.firstSegment + i];
        const int n = std::min(segment.length, remaining);
        // To the stored form: zeros after a zero, reversal, sign bit, folding,
        // complement. Back to the caller's form the steps run in the opposite
        // order (folding twice changes nothing).
        const bool descending = Descending(schema, segment);
        auto complement = [&] {
            if (descending)
                for (int j = 0; j < n; ++j)
                    at[j] = static_cast<uint8_t>(~at[j]);
        };
        auto fold = [&] {
            if (segment.flags & (kSegAccents | kSegUpper | kSegLower))
                for (int j = 0; j < n; ++j)
                    at[j] = Fold(segment, at[j]);
        };
        auto signBit = [&] {
            if ((segment.flags & kSegSigned) && n > 0)
                at[0] ^= 0x80;
        };
        auto reverse = [&] {
            if (segment.flags & kSegReversed)
                std::reverse(at, at + n);
        };
        auto zeroEnds = [&] {
            if (segment.flags & kSegZeroEnds)
                if (uint8_t *zero = static_cast<uint8_t *>(std::memchr(at, 0, n)))
                    std::memset(zero, 0, at + n - zero);
        };
        if (to == KeyForm::Stored) {
            zeroEnds(), reverse(), signBit(), fold(), complement();
        } else {
            complement(), fold(), signBit(), reverse(), zeroEnds();
        }
        at += n;
        remaining -= n;
    }
}

} // namespace orx::keyed
