// Decoding the fixed header and the key descriptions of a format-2 file into
// the values the engine works with. Everything here comes from the file and
// is checked before anything is sized by it.
#include "format2.h"

#include "core/errors.h"

#include <algorithm>

namespace orx::f2 {
namespace {

constexpr int kDescriptionHead = 28;   // bytes before the segment descriptions
constexpr int kNameOffset = 2, kNameLength = 24;
constexpr int kSegmentDescription = 10;
constexpr uint32_t kAreaFieldNumber = 0xFFFF;
constexpr uint32_t kSuffixLength = 4;

int16_t Signed16(const uint8_t *p) { return static_cast<int16_t>(keyed::Get16(p)); }

} // namespace

int32_t DecodeFixedHeader(const uint8_t *header, Layout &layout) {
    layout = Layout{};
    const int8_t sizeCode = static_cast<int8_t>(header[48]);
    if (sizeCode + 1 < 4 || header[53] + 5 > 255)
        return kErrBadFileType;
    const int32_t maxData = Signed16(header + 8);
    const int32_t keyArea = Signed16(header + 18);
    const int keyCount = header[54];
    if (maxData < 0 || keyArea < 0 || keyCount < 1 || keyCount > keyed::kMaxKeys)
        return kErrBadFileType;
    const uint32_t blockSize = static_cast<uint32_t>(sizeCode + 1) * 1024;
    layout.blockSize = blockSize;
    layout.mapEntries = (blockSize - kBlockHeader) / 4;
    layout.options1 = header[49];
    layout.options2 = header[50];
    layout.options3 = header[51];
    layout.largeFile = layout.options3 & kOptLargeFile;
    const uint64_t directoryCapacity = uint64_t(layout.mapEntries) * (blockSize - kDirectoryOffset);
    const uint64_t addressable = layout.largeFile ? 0x7FFFFF : 0x7FFFFFFF / blockSize;
    layout.maxLogical = static_cast<uint32_t>(std::min(addressable, directoryCapacity));
    layout.keyBuffer = header[53] + 5u;
    layout.keyCount = keyCount;

    layout.maxDataLength = maxData;
    layout.primaryKeyLength = keyArea;
    layout.separator = 0x8A;
    if (layout.options1 & kOptLengthPrefixes)
        layout.separator = keyed::kLengthPrefixes;
    else if (layout.options1 & kOptSeparator)
        layout.separator = header[52];
    layout.paddedKeys = layout.options1 & kOptFixedKeys;
    layout.climbOnlyWhenAsked = layout.options1 & kOptNoClimb;
    // Segments are taken as the record gives them, a caller's key is
    // complemented by the descending flag, and the descending bit of a
    // length byte counts in the key length.
    layout.dialect = {true, true, true};

    layout.records.keyArea = static_cast<uint32_t>(keyArea);
    layout.records.maxData = static_cast<uint32_t>(maxData);
    layout.records.compressed = layout.options2 & kOptCompressed;
    layout.records.publishLevels = layout.options2 & kOptReadsLock;
    return kErrOkay;
}

int32_t DecodeKeyDescription(const uint8_t *contents, int32_t length, int key, Layout &layout) {
    if (key >= layout.keyCount || length < kDescriptionHead)
        return kErrBadFileType;
    const int segmentCount = std::max<int>(1, contents[1]);
    if (length < kDescriptionHead + kSegmentDescription * segmentCount)
        return kErrBadFileType;
    keyed::KeyDescription &description = layout.keys[key];
    description = keyed::KeyDescription{};
    description.flags = keyed::Get16(contents + 26);
    const uint8_t *name = contents + kNameOffset;
    layout.keyNames[key].assign(name, std::find(name, name + kNameLength, 0));
    description.segmentCount = segmentCount;
    description.firstSegment = static_cast<int>(layout.segments.size());
    for (int i = 0; i < segmentCount; ++i) {
        const uint8_t *at = contents + kDescriptionHead + kSegmentDescription * i;
        keyed::Segment segment;
        segment.key = key;
        segment.length = at[0] & 0x7F;
        segment.descending = at[0] & 0x80;
        segment.pad = at[1];
        segment.flags = keyed::Get32(at + 2);
        const uint32_t field = keyed::Get16(at + 6);
        segment.field = field == kAreaFieldNumber ? keyed::kKeyAreaField : static_cast<int>(field);
        segment.offset = keyed::Get16(at + 8);
        description.length += keyed::SegmentKeyLength(layout, segment);
        layout.segments.push_back(segment);
    }
    // Alternate keys, and key 0 when it says so, end with the sequence
    // number. Key 0 keyed by the sequence number without counting its
    // bytes would overrun every entry: no file of this engine has that.
    const bool sequenceOnKey0 = key == 0 && (description.flags & keyed::kKeySequence);
    if (sequenceOnKey0 && !(description.flags & keyed::kKeyUnique))
        return kErrBadFileType;
    if (key > 0 || (description.flags & keyed::kKeyUnique))
        description.length += kSuffixLength;
    return kErrOkay;
}

int32_t CheckKeys(Layout &layout) {
    for (int key = 0; key < layout.keyCount; ++key) {
        const keyed::KeyDescription &description = layout.keys[key];
        // A key buffer holds the length byte and the key: M + 5 bytes.
        if (description.segmentCount == 0 || description.length < 1 ||
            static_cast<uint32_t>(description.length) + 1 > layout.keyBuffer)
            return kErrBadFileType;
        if (keyed::TreeShape::ForKey(description.length, layout.blockSize).capacity < 3)
            return kErrBadFileType;
    }
    for (size_t i = 0; i < layout.segments.size(); ++i)
        if (layout.segments[i].flags & keyed::kSegNumeric)
            layout.numericSegment = static_cast<int>(i);
    return kErrOkay;
}

} // namespace orx::f2
