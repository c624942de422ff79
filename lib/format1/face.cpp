/*
 * Answers a tool's questions about an open format-1 file. Each entry point runs its body through
 * RunFaceFrame with the engine's driver, treats the handle as a format-1 handle and fills the
 * caller's output. DescribeFormat1File holds the header lock while it copies the layout, counters
 * and key facts, then gives the lock up. DescriptionOf turns the decoded layout back into the
 * description that making the file takes.
 */
#include "face.h"

#include "check.h"
#include "format1.h"

#include "core/entry_frame.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {
namespace {

// The layout as a description CreateFormat1File takes.
FilePlan DescriptionOf(const File &file) {
    const Layout &layout = file.layout;
    FilePlan out;
    out.blockModel = layout.blockModel;
    out.compressed = layout.compressed;
    // Inverts the plan's block size rule of (code + 1) KiB: 4096 bytes gives 4096 / 1024 - 1 = 3.
    out.blockSizeCode = static_cast<int>(layout.blockSize / 1024) - 1;
    out.maxDataLength = layout.maxDataLength;
    out.primaryKeyLength = layout.primaryKeyLength;
    out.recordLimit = file.recordLimit;
    out.fillPercent = file.header[242];
    // Without the separator option the plan asks for the default separator, -1.
    out.separator = (layout.options1 & kOptSeparator) ? file.header[247] : -1;
    out.moreOptions1 = layout.options1;
    out.moreOptions2 = layout.options2;
    std::memcpy(out.identity, file.identity, sizeof out.identity);
    // Segments of keys above the highest key are left out, so the plan makes only the keys the
    // file still has.
    for (const Segment &s : layout.segments)
        if (s.key <= layout.highestKey)
            out.segments.push_back(
                {s.key, s.field, s.offset, s.length, s.descending, static_cast<uint16_t>(s.flags), s.pad});
    return out;
}

} // namespace

int32_t DescribeFormat1File(ORK_HANDLE handle, Format1Facts &out) {
    return RunFaceFrame(handle, TheDriver(), [&](Handle &hb) {
        Format1Handle &h = AsFormat1(hb);
        // The header lock reads the header again: the counters are the file's now.
        TakeHeaderLock(h);
        const File &file = h.file();
        const Layout &layout = file.layout;
        out.layout = DescriptionOf(file);
        out.blockSize = layout.blockSize;
        out.usable = layout.usable;
        out.fillThreshold = layout.fillThreshold;
        out.segmentFiles = file.header[248];
        out.separator = layout.separator;
        out.recordCount = file.recordCount;
        out.sequenceCounter = file.sequenceCounter;
        out.changeCounter = file.ChangeCounter();
        out.keys.clear();
        for (int k = 0; k <= layout.highestKey; ++k)
            out.keys.push_back({layout.keys[k].length, (layout.keys[k].flags & kKeyUnique) != 0,
                                (layout.keys[k].flags & kKeySequence) != 0, file.Root(k) != 0});
        ReleaseHeaderLock(h, false);
    });
}

int32_t CheckFormat1File(ORK_HANDLE handle, std::vector<std::string> &problems) {
    // Replaces problems with CheckFile's list rather than adding to what the caller passed in.
    return RunFaceFrame(handle, TheDriver(), [&](Handle &h) { problems = CheckFile(AsFormat1(h)); });
}

int32_t LastRecordKeyLength(ORK_HANDLE handle, int32_t &length) {
    return RunFaceFrame(handle, TheDriver(), [&](Handle &hb) {
        const Format1Handle &h = AsFormat1(hb);
        // A file of keys only keeps no records: the key value holds it.
        length = h.layout().maxDataLength ? h.records[0][0] & 0x7F
                                          : std::min<int32_t>(h.savedKey[0], h.layout().primaryKeyLength);
    });
}

} // namespace orx::f1
