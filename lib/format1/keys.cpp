// Key values: built from a record by its key's segments, and turned between
// the caller's form and the stored form.
#include "format1.h"

#include "collation.h"
#include "core/field_prefix.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {
namespace {

struct Field {
    const uint8_t *bytes = nullptr;
    int32_t length = 0;
};

Field FindField(const Layout &layout, const Segment &segment, const uint8_t *record) {
    const int32_t area = layout.primaryKeyLength;
    if (segment.field == 0xFF)
        return {record + 1, std::min<int32_t>(record[0] & 0x7F, area)};
    const uint8_t *data = record + 3 + area;
    const int32_t dataLength = std::min<int32_t>(Get16(record + 1 + area) & 0x7FFF, layout.maxDataLength);
    if (segment.field == 0)
        return {data, dataLength};
    if (layout.separator >= 0) {
        int32_t start = 0;
        for (int n = 1; n < segment.field; ++n) {
            const void *separator = std::memchr(data + start, layout.separator, dataLength - start);
            if (!separator)
                return {};
            start = static_cast<int32_t>(static_cast<const uint8_t *>(separator) - data) + 1;
        }
        const void *end = std::memchr(data + start, layout.separator, dataLength - start);
        const int32_t stop = end ? static_cast<int32_t>(static_cast<const uint8_t *>(end) - data) : dataLength;
        return {data + start, stop - start};
    }
    const size_t end = static_cast<size_t>(std::max(dataLength, 0));
    size_t at = 0, length = 0;
    for (int n = 1; n <= segment.field; ++n) {
        if (!ReadLengthPrefix(data, end, &at, &length))
            return {};
        if (n < segment.field)
            at += length;
        if (at > end)
            return {};
    }
    return {data + at, static_cast<int32_t>(std::min(length, end - at))};
}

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

bool KeyHasSuffix(const Layout &layout, int key) { return key != 0 || (layout.keys[0].flags & kKeySequence); }

void SelectKey(Format1Handle &h, int key) {
    const Layout &layout = h.layout();
    h.currentKeyNumber = key;
    h.keyWidth = layout.keys[key].length + 1;
    h.entryWidth = layout.keys[key].length + 5;
    h.entriesPerNode = std::min<int>(255, (static_cast<int>(h.blockSize) - 6) / h.entryWidth);
}

void BuildKeyValue(Format1Handle &h, int key, const uint8_t *record, uint8_t *out, uint32_t address,
                   bool withSequence) {
    const Layout &layout = h.layout();
    const KeyDescription &description = layout.keys[key];
    std::memset(out, 0, description.length + 1);
    int32_t at = 1;
    int pendingPad = 0;
    uint8_t pendingFill = 0;
    bool markedEmpty = false;
    for (int i = 0; i < description.segmentCount; ++i) {
        const Segment &segment = layout.segments[description.firstSegment + i];
        const bool last = i == description.segmentCount - 1;
        Field field = FindField(layout, segment, record);
        if (segment.offset < field.length) {
            field.bytes += segment.offset;
            field.length -= segment.offset;
        } else {
            field.length = 0;
        }
        const int taken = std::min<int>(segment.length, field.length);
        const uint8_t fill = segment.descending ? 0xFF : 0x00;
        int pad = segment.length - taken;
        bool allPad = true;
        if (segment.flags == 0) {
            for (int j = 0; j < taken; ++j)
                out[at + j] = field.bytes[j] ^ fill;
            allPad = false; // only flagged segments test for emptiness
        } else {
            const bool reversed = segment.flags & kSegReversed;
            // Reversed segments take their whole length: fill bytes first,
            // then the taken bytes in reverse order, ending at its end.
            uint8_t *stored = out + at + (reversed ? segment.length - taken : 0);
            if (reversed) {
                std::memset(out + at, fill, segment.length - taken);
                pad = 0;
            }
            int source = 0;
            for (int j = 0; j < taken; ++j) {
                uint8_t byte = source < field.length ? Fold(segment, field.bytes[source]) : 0;
                if ((segment.flags & kSegZeroEnds) && byte == 0)
                    source = field.length; // the rest stays zero
                else
                    ++source;
                if (byte != segment.pad)
                    allPad = false;
                stored[reversed ? taken - 1 - j : j] = byte ^ fill;
            }
            if ((segment.flags & kSegSigned) && taken > 0)
                stored[0] ^= 0x80;
            if ((segment.flags & kSegSkipEmpty) && allPad) {
                std::memset(out, 0, description.length + 1);
                return; // no entry in this key
            }
            if ((segment.flags & kSegSingleEmpty) && allPad)
                markedEmpty = true;
            if (reversed)
                at += segment.length - taken;
        }
        at += taken;
        if (!last) {
            std::memset(out + at, fill, pad);
            at += pad;
        } else {
            pendingPad = pad;
            pendingFill = fill;
        }
    }
    // A sequence flag on a later segment leaves the key no room for it.
    if (key == 0 && withSequence && (description.flags & kKeySequence) && at + 4 <= description.length + 1) {
        Put32(out + at, h.file().sequenceCounter + 1);
        at += 4;
    }
    if (layout.paddedKeys) {
        std::memset(out + at, pendingFill, pendingPad);
        at += pendingPad;
        pendingPad = 0;
    }
    if (markedEmpty && description.segmentCount == 1) {
        std::memset(out, 0, description.length + 1);
        return;
    }
    if (key > 0) {
        Put32(out + at, address);
        at += 4;
    }
    out[0] = static_cast<uint8_t>(at - 1);
    std::memset(out + at, pendingFill, std::min<int>(pendingPad, description.length + 1 - at));
}

void TransformKey(Format1Handle &h, uint8_t *key, KeyForm to) {
    const Layout &layout = h.layout();
    const KeyDescription &description = layout.keys[h.currentKeyNumber];
    int remaining = key[0];
    uint8_t *at = key + 1;
    for (int i = 0; i < description.segmentCount && remaining > 0; ++i) {
        const Segment &segment = layout.segments[description.firstSegment + i];
        const int n = std::min(segment.length, remaining);
        // To the stored form: zeros after a zero, reversal, sign bit, folding,
        // complement. Back to the caller's form the steps run in the opposite
        // order (folding twice changes nothing).
        auto complement = [&] {
            if (segment.descending)
                for (int j = 0; j < n; ++j)
                    at[j] = static_cast<uint8_t>(~at[j]);
        };
        auto fold = [&] {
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

} // namespace orx::f1
