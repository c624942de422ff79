// How a format-1 file is built, as the catalog describes files and keys.
#include "format1.h"

#include <string>

namespace orx::f1 {

void DescribeLayout(Format1Handle &h, FileLayout &out) {
    // The header lock reads the header again: the counts are the file's now.
    TakeHeaderLock(h);
    const File &file = h.file();
    const Layout &layout = file.layout;
    out.formatCode = 2;
    out.recordLimit[0] = Get32(file.header + 10);
    out.recordCount[0] = Get32(file.header + 14);
    out.headerWord5 = Get32(file.header + 236);
    out.hasIdentity = true;
    out.identity = Get32(file.header + 232);
    out.options1 = file.header[241];
    out.options2 = file.header[255];
    out.maxDataLength = layout.maxDataLength;
    out.blockKiB = static_cast<int32_t>(layout.blockSize / 1024);
    out.primaryKeyLength = layout.primaryKeyLength;
    out.separator = layout.separator;
    out.keys.clear();
    for (int k = 0; k <= layout.highestKey; ++k) {
        const KeyDescription &key = layout.keys[k];
        KeyLayout described;
        described.length = key.length - (KeyHasSuffix(layout, k) ? 4 : 0);
        described.flags = key.flags;
        described.name = "#" + std::to_string(k);
        for (int i = 0; i < key.segmentCount; ++i) {
            const Segment &s = layout.segments[static_cast<size_t>(key.firstSegment + i)];
            described.segments.push_back({static_cast<uint8_t>(s.length), s.pad, s.offset, s.field, s.flags});
        }
        out.keys.push_back(std::move(described));
    }
    ReleaseHeaderLock(h, false);
}

} // namespace orx::f1
