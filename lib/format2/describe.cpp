// How a format-2 file is built, as the catalog describes files and keys.
#include "format2.h"

namespace orx::f2 {
namespace {

constexpr int kFieldOfKeyArea = 0xFF; // how descriptions name the primary key area
constexpr int32_t kSuffixLength = 4;

KeyLayout DescribeKey(const Layout &layout, int k) {
    const keyed::KeyDescription &key = layout.keys[k];
    KeyLayout described;
    // What a caller's key holds: the stored length without the record's suffix.
    const bool suffixed = k > 0 || (key.flags & keyed::kKeyUnique);
    described.length = key.length - (suffixed ? kSuffixLength : 0);
    described.flags = key.flags;
    described.name = layout.keyNames[k];
    for (int i = 0; i < key.segmentCount; ++i) {
        const keyed::Segment &s = layout.segments[static_cast<size_t>(key.firstSegment + i)];
        // The length byte as stored: its descending bit counts in the key length.
        const auto lengthByte = static_cast<uint8_t>(s.length | (s.descending ? 0x80 : 0));
        const int field = s.field == keyed::kKeyAreaField ? kFieldOfKeyArea : s.field;
        described.segments.push_back({lengthByte, s.pad, s.offset, field, s.flags});
    }
    return described;
}

} // namespace

void DescribeLayout(Format2Handle &h, FileLayout &out) {
    TakeHeaderLock(h);
    File &file = h.file();
    const Layout &layout = file.layout;
    out.formatCode = 3;
    out.recordLimit[1] = keyed::Get32(file.header + 10);
    out.recordLimit[0] = keyed::Get32(file.header + 14);
    out.recordCount[1] = keyed::Get32(file.Extension() + 8);
    out.recordCount[0] = keyed::Get32(file.Extension() + 12);
    out.headerWord5 = keyed::Get32(file.header + 44);
    out.headerWord6 = keyed::Get32(file.header + 40);
    out.hasIdentity = true;
    out.identity = keyed::Get32(file.header + 36);
    out.options1 = layout.options1;
    out.options2 = layout.options2;
    out.hasOptions3 = true;
    out.options3 = layout.options3;
    out.maxDataLength = layout.maxDataLength;
    out.blockKiB = static_cast<int32_t>(layout.blockSize / 1024);
    out.primaryKeyLength = layout.primaryKeyLength;
    out.separator = layout.separator;
    out.keys.clear();
    // A file opened without its key descriptions is described by its header alone.
    const int described = layout.keysLoaded ? layout.keyCount : 0;
    for (int k = 0; k < described; ++k)
        out.keys.push_back(DescribeKey(layout, k));
    ReleaseHeaderLock(h, false, false);
}

} // namespace orx::f2
