/*
 * Gives the library's tools plain data on an open format-2 file: the engine's check, a plan
 * rebuilt from its decoded layout together with its header counters, and the key length of the
 * record read last. Each entry point runs its work as a lambda through RunFaceFrame on the handle.
 */
#include "face.h"

#include "check.h"

#include "core/entry_frame.h"

#include <cstring>

namespace orx::f2 {
namespace {

FilePlan PlanOf(const File &file) {
    const Layout &layout = file.layout;
    FilePlan plan;
    // Bytes to KiB: a 4096-byte block gives 4.
    plan.blockSizeKiB = static_cast<int>(layout.blockSize / 1024);
    plan.compressed = layout.records.compressed;
    plan.largeFile = layout.largeFile;
    plan.maxDataLength = layout.maxDataLength;
    plan.primaryKeyLength = layout.primaryKeyLength;
    plan.recordLimit = file.recordLimit;
    // Byte 52 is the separator only when the separator bit is set and the length-prefixes bit is
    // not; otherwise -1, the default.
    plan.separator = (layout.options1 & (kOptSeparator | kOptLengthPrefixes)) == kOptSeparator ? file.header[52] : -1;
    std::memcpy(plan.identity, file.identity, sizeof plan.identity);
    // Key descriptions skipped at open leave the plan without keys.
    for (int k = 0; k < layout.keyCount && layout.keysLoaded; ++k) {
        const keyed::KeyDescription &key = layout.keys[k];
        KeyPlan keyPlan;
        keyPlan.flags = static_cast<uint16_t>(key.flags);
        for (int i = 0; i < key.segmentCount; ++i) {
            const keyed::Segment &segment = layout.segments[size_t(key.firstSegment + i)];
            // The key area's field number becomes 0xFFFF, SegmentPlan's value for the primary key
            // area.
            keyPlan.segments.push_back({segment.field == keyed::kKeyAreaField ? 0xFFFF : segment.field, segment.offset,
                                        segment.length, segment.descending, segment.flags, segment.pad});
        }
        plan.keys.push_back(keyPlan);
    }
    return plan;
}

} // namespace

int32_t CheckFormat2File(ORK_HANDLE handle, std::vector<std::string> &problems) {
    return RunFaceFrame(handle, TheDriver(), [&](Handle &h) { problems = CheckFile(AsFormat2(h)); });
}

int32_t DescribeFormat2File(ORK_HANDLE handle, Format2Facts &out) {
    return RunFaceFrame(handle, TheDriver(), [&](Handle &hb) {
        Format2Handle &h = AsFormat2(hb);
        // Taking the lock rereads the tables and drops a stale cache, so counters and roots are
        // the file's now.
        TakeHeaderLock(h);
        File &file = h.file();
        out = Format2Facts{};
        out.layout = PlanOf(file);
        out.recordCount = file.RecordCountLow();
        out.changeCounter = file.ChangeCounterLow();
        out.sequenceCounter = file.sequence[1];
        out.endBlock = file.EndBlock();
        out.mapGroups = file.DirectoryLength();
        for (int k = 0; k < file.layout.keyCount && file.layout.keysLoaded; ++k) {
            out.keyLengths.push_back(file.layout.keys[k].length);
            out.keyRoots.push_back(h.Root(k));
        }
        // No commit: reading the facts changed nothing.
        ReleaseHeaderLock(h, false, false);
    });
}

int32_t LastFormat2RecordKeyLength(ORK_HANDLE handle, int32_t &length) {
    return RunFaceFrame(handle, TheDriver(), [&](Handle &hb) {
        const Format2Handle &h = AsFormat2(hb);
        // The low 7 bits of the area's first byte, capped at the primary key length; no record
        // read yet gives 0.
        length = h.record.area.empty() ? 0 : std::min<int32_t>(h.record.area[0] & 0x7F, h.layout().primaryKeyLength);
    });
}

} // namespace orx::f2
