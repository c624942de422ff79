// Decoding a header and its key descriptions into the values the engine
// works with. Everything here comes from the file and is checked.
#include "format1.h"

#include "core/errors.h"

namespace orx::f1 {
namespace {

// DecodeLayout turns a header, and its extension when the header's option says so, into a Layout:
// block size and record buffer length come from fixed header bytes, then the 4-byte key
// description entries are walked in order, each segment entry adding to its key and each attribute
// entry qualifying the segment before it. It starts from a fresh Layout and returns 0 or an error
// number instead of raising. DescriptionEntries supplies the entries, cut at the first end byte.
constexpr uint8_t kEndOfEntries = 0xFF;
constexpr uint8_t kAttributeEntry = 0xFE;
constexpr int32_t kLongestKey = 254; // the length byte 0xFF marks the end marker

int16_t Signed16(const uint8_t *p) { return static_cast<int16_t>(Get16(p)); }

// The key description entries, in order, ended by 0xFF.
std::vector<const uint8_t *> DescriptionEntries(const uint8_t *header, const uint8_t *extension, bool hasExtension) {
    std::vector<const uint8_t *> entries;
    // Up to 32 entries from header offset 104, then up to 64 from the extension.
    for (int i = 0; i < 32; ++i)
        entries.push_back(header + 104 + 4 * i);
    if (hasExtension && extension)
        for (int i = 0; i < 64; ++i)
            entries.push_back(extension + 4 * i);
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i][0] == kEndOfEntries) {
            entries.resize(i);
            break;
        }
    return entries;
}

} // namespace

int32_t DecodeLayout(const uint8_t header[kHeaderSize], const uint8_t *extension, Layout &layout) {
    layout = Layout{};
    const int8_t sizeCode = static_cast<int8_t>(header[240]);
    if (sizeCode < 0)
        return kErrBadFileType;
    // The size code counts kilobytes less one: code 0 gives 1024, code 3 gives 4096; negative
    // codes were refused above.
    layout.blockSize = static_cast<uint32_t>(sizeCode + 1) * 1024;
    // For 1024 this is 2^54, since UINT64_MAX / 1024 is 2^54 - 1.
    layout.blockSizeInverse = UINT64_MAX / layout.blockSize + 1;
    layout.maxDataLength = Signed16(header + 8);
    layout.primaryKeyLength = Signed16(header + 18);
    if (layout.maxDataLength < 0 || layout.primaryKeyLength < 0 || layout.primaryKeyLength > 127)
        return kErrBadFileType;
    layout.options1 = header[241];
    layout.options2 = header[255];
    layout.blockModel = layout.options1 & kOptBlockModel;
    layout.compressed = layout.options2 & kOpt2Compressed;
    layout.paddedKeys = layout.options1 & kOptPaddedKeys;
    // Example: key 10, data 100, block model, not compressed gives 10 + 100 + 3 + 4 = 117.
    layout.recordBufferLength = layout.primaryKeyLength + layout.maxDataLength + 3 + (layout.blockModel ? 4 : 0) +
                                (layout.compressed ? 1 : 0);
    if (layout.recordBufferLength < 5)
        layout.recordBufferLength = 5;
    if (layout.options1 & kOptLengthPrefixes)
        layout.separator = kLengthPrefixes;
    else if (layout.options1 & kOptSeparator)
        layout.separator = header[247];
    if (layout.blockModel) {
        layout.usable = static_cast<int32_t>(layout.blockSize) - 6;
        // The percentage byte scales the usable space: a 1024 block leaves 1018, and 80 gives 814.
        layout.fillThreshold = layout.usable * header[242] / 100;
    }

    // The segment and attribute entries.
    static const uint8_t kDefaultEntries[8] = {0x00, 0xFF, 0x00, 0x00, 0xFF, 0, 0, 0};
    uint8_t defaultKey[8];
    std::vector<const uint8_t *> entries = DescriptionEntries(header, extension, layout.options1 & kOptExtension);
    // A zero length byte in the first entry means a single synthetic key 0 segment whose length
    // comes from header byte 19.
    const bool useDefault = header[104 + 3] == 0;
    if (useDefault) {
        std::copy(kDefaultEntries, kDefaultEntries + 8, defaultKey);
        entries = {defaultKey};
    }
    int previousKey = -1;
    int segmentsRead = 0;
    int sums[kMaxKeys] = {};
    for (const uint8_t *entry : entries) {
        // An attribute entry before any segment is skipped; otherwise it sets the flags and pad of
        // the latest segment.
        if (entry[0] == kAttributeEntry) {
            if (layout.segments.empty())
                continue; // qualifies nothing
            Segment &segment = layout.segments.back();
            segment.flags = GetLE16(entry + 1);
            segment.pad = entry[3];
            KeyDescription &key = layout.keys[segment.key];
            if (entry[1] & kKeyUnique)
                key.flags |= kKeyUnique;
            if (segment.key == 0 && (entry[1] & kKeySequence)) {
                // The 4-byte sequence suffix is added once, and only when key 0 has exactly one
                // segment so far.
                if (!(key.flags & kKeySequence) && segmentsRead == 1)
                    key.length += 4; // the sequence suffix
                key.flags |= kKeySequence;
            }
            continue;
        }
        Segment segment;
        segment.key = entry[0] & 0x0F;
        // The high nibble of byte 0 gives offset bits 8 to 11: entry bytes 0x21 and 0x10 give key
        // 1 at offset 0x210.
        segment.offset = (entry[0] >> 4) << 8 | entry[2];
        segment.field = entry[1];
        segment.length = entry[3] & 0x7F;
        segment.descending = entry[3] & 0x80;
        if (useDefault) {
            segment.length = header[19];
            segment.descending = false;
        }
        if (segment.key < previousKey)
            return kErrBadFileType; // keys must come in ascending order
        KeyDescription &key = layout.keys[segment.key];
        if (segment.key != previousKey) {
            key.firstSegment = static_cast<int>(layout.segments.size());
            // Each key's sum starts at 5, so keyBufferLength ends as 5 plus the longest segment
            // total.
            sums[segment.key] = 5;
        }
        previousKey = segment.key;
        ++key.segmentCount;
        key.length += segment.length;
        sums[segment.key] += segment.length;
        if (sums[segment.key] > layout.keyBufferLength)
            layout.keyBufferLength = sums[segment.key];
        layout.segments.push_back(segment);
        ++segmentsRead;
    }

    // highestKey stops below the first key with no segments; with none on key 0 the file is
    // refused.
    layout.highestKey = kMaxKeys - 1;
    for (int k = 0; k < kMaxKeys; ++k)
        if (layout.keys[k].segmentCount == 0) {
            layout.highestKey = k - 1;
            break;
        }
    if (layout.highestKey < 0)
        return kErrBadFileType;
    for (int k = 1; k < kMaxKeys; ++k)
        if (layout.keys[k].segmentCount > 0)
            layout.keys[k].length += 4; // the record address suffix
    // The length must stay within 254 and, with one byte more, fit the key buffer.
    for (int k = 0; k <= layout.highestKey; ++k)
        if (layout.keys[k].length > kLongestKey || layout.keys[k].length + 1 > layout.keyBufferLength)
            return kErrKeySize;
    // When several segments are numeric, the last one's index is kept.
    for (size_t i = 0; i < layout.segments.size(); ++i)
        if (layout.segments[i].flags & kSegNumeric)
            layout.numericSegment = static_cast<int>(i);
    for (int k = 0; k <= layout.highestKey; ++k)
        layout.formsAlike[k] = FormsAlike(layout, k);
    return 0;
}

} // namespace orx::f1
