// How a file and its keys are built, from what its driver tells.
#include "core/core.h"
#include "core/driver_registry.h"
#include "core/entry_frame.h"
#include "core/errors.h"

#include <orxio/orxio.h>

#include <cstring>

namespace orx::catalog {
namespace {

// Header option bits and the description flags they give.
struct FlagBit {
    bool second; // option flags 2, else 1
    uint8_t bit;
    int32_t flag;
};
// Each option bit set in the header sets its description flag: options1 of 0x81 gives flags 0x001
// | 0x010 = 0x011.
constexpr FlagBit kFlagBits[] = {
    {false, 0x01, 0x001}, {false, 0x04, 0x002}, {false, 0x08, 0x004}, {false, 0x10, 0x008}, {false, 0x80, 0x010},
    {true, 0x01, 0x020},  {true, 0x02, 0x040},  {true, 0x04, 0x080},  {true, 0x08, 0x100},  {true, 0x10, 0x200},
};

// Views are served by an outside runtime: one key of the record number.
FileLayout ViewLayout() {
    FileLayout layout;
    layout.formatCode = OR_FORMAT_VIEW;
    layout.separator = 0x8A;
    KeyLayout key;
    key.length = 8;
    key.name = "#1";
    key.segments.push_back({8, 0, 0, 0xFF, 0});
    layout.keys = {key};
    return layout;
}

// The layout of an open file: false for a remote file (its server describes
// it) or a type whose driver does not describe its files; an unknown type
// raises error 5.
bool LayoutOf(Handle &h, FileLayout &out) {
    if (h.type == kTypeView) {
        out = ViewLayout();
        return true;
    }
    // The driver's own description comes first; only when it declines do remote types answer false
    // instead of raising.
    if (h.driver->Describe(h, out))
        return true;
    if (h.type == kTypeRemote || h.type == kTypeRemoteCached)
        return false;
    RaiseError(h, kErrBadFileType);
}

// A server's file, when the server side can describe it.
bool ServedElsewhere(ORK_HANDLE number) {
    Handle *h = FindHandle(number);
    // True only for an open remote or cached-remote handle while a server describe hook is
    // installed; other remote handles fall through to the driver.
    return h && (h->type == kTypeRemote || h->type == kTypeRemoteCached) && Drivers().serverHooks().describeFile;
}

// Runs body on the layout of the file open on number: 1, or 0 when the
// file is not described.
template <class Body> int32_t WithLayout(ORK_HANDLE number, Body &&body) {
    FileLayout layout;
    // The layout is taken inside the entry frame and the body runs after the frame ends, on this
    // local copy; any frame result other than 1 reports 0.
    const int32_t result = RunEntryFrame(number, WriteChecks::No, [&](Handle &h) { return LayoutOf(h, layout) ? 1 : 0; });
    if (result != 1)
        return 0;
    body(layout);
    return 1;
}

// Writes over the caller's record without clearing it: flags are OR'd into whatever it holds, and
// identity and options3 are left as they were when the layout lacks them.
void FillFileRecord(const FileLayout &layout, OR_FILE_INFO &out) {
    out.maxRecords = static_cast<int32_t>(layout.recordLimit[0]);
    out.maxRecordsHigh = static_cast<int32_t>(layout.recordLimit[1]);
    out.records = static_cast<int32_t>(layout.recordCount[0]);
    out.recordsHigh = static_cast<int32_t>(layout.recordCount[1]);
    out.headerWord5 = static_cast<int32_t>(layout.headerWord5);
    out.headerWord6 = static_cast<int32_t>(layout.headerWord6);
    if (layout.hasIdentity)
        out.identity = static_cast<int32_t>(layout.identity);
    for (const FlagBit &bit : kFlagBits)
        if ((bit.second ? layout.options2 : layout.options1) & bit.bit)
            out.flags |= bit.flag;
    out.format = layout.formatCode;
    out.maxDataLength = layout.maxDataLength;
    out.keys = static_cast<int32_t>(layout.keys.size());
    out.blockKiB = layout.blockKiB;
    // Totals every key's segments, so keys of 2, 1 and 3 segments give 6.
    int32_t segments = 0;
    for (const KeyLayout &key : layout.keys)
        segments += static_cast<int32_t>(key.segments.size());
    out.segments = segments;
    if (layout.hasOptions3)
        out.options3 = layout.options3;
    out.separator = static_cast<uint8_t>(layout.separator);
}

void FillKeyRecord(const KeyLayout &key, OR_KEY_INFO &out) {
    std::memset(&out, 0, sizeof out);
    out.length = key.length;
    out.segments = static_cast<int32_t>(key.segments.size());
    out.flags = static_cast<int32_t>(key.flags);
    // The name is cut to one byte less than the field so the zeroing above leaves it terminated.
    const size_t length = std::min(key.name.size(), sizeof out.name - 1);
    std::memcpy(out.name, key.name.data(), length);
}

void FillSegmentRecord(const SegmentLayout &segment, OR_SEGMENT_INFO &out) {
    std::memset(&out, 0, sizeof out);
    out.length = segment.length;
    out.pad = segment.pad;
    out.offset = segment.offset;
    out.field = segment.field;
    out.flags = static_cast<int32_t>(segment.flags);
}

} // namespace
} // namespace orx::catalog

using namespace orx;
using namespace orx::catalog;

extern "C" {

ORXIO_API int32_t ORXIO_CALL ORDescribeFile(ORK_HANDLE h, OR_FILE_INFO *file) {
    if (!file)
        return 0;
    // A served file's record is filled by the server hook alone; its result must be exactly 1 to
    // report success.
    if (ServedElsewhere(h)) // its server describes it
        return RunEntryFrame(h, WriteChecks::No,
                             [&](Handle &handle) { return Drivers().serverHooks().describeFile(handle, file); }) == 1
                   ? 1
                   : 0;
    return WithLayout(h, [&](const FileLayout &layout) { FillFileRecord(layout, *file); });
}

// *keyCount is taken as the end of the key range, not a count from firstKey: it is clamped to the
// file's keys, keys k from firstKey up to it fill keys[k - firstKey], and all their segments fill
// segments one after another. With keys of 2, 1 and 3 segments, firstKey 1 and *keyCount 5, the
// range clamps to 3, two key records and four segment records are written and *segmentCount
// becomes 4.
ORXIO_API int32_t ORXIO_CALL ORDescribeIndex(ORK_HANDLE h, int32_t firstKey, int32_t *keyCount,
                                             int32_t *segmentCount, OR_KEY_INFO *keys,
                                             OR_SEGMENT_INFO *segments) {
    if (!keyCount || firstKey < 0)
        return 0;
    if (ServedElsewhere(h))
        return RunEntryFrame(h, WriteChecks::No,
                             [&](Handle &handle) {
                                 return Drivers().serverHooks().describeIndex(handle, firstKey, keyCount, segmentCount,
                                                                              keys, segments);
                             }) == 1
                   ? 1
                   : 0;
    return WithLayout(h, [&](const FileLayout &layout) {
        if (*keyCount > static_cast<int32_t>(layout.keys.size()))
            *keyCount = static_cast<int32_t>(layout.keys.size());
        int32_t visited = 0;
        // A firstKey at or past the clamped end writes nothing and sets *segmentCount to 0, yet
        // still returns 1.
        for (int32_t k = firstKey; k < *keyCount; ++k) {
            const KeyLayout &key = layout.keys[static_cast<size_t>(k)];
            if (keys)
                FillKeyRecord(key, keys[k - firstKey]);
            for (const SegmentLayout &segment : key.segments) {
                if (segments)
                    FillSegmentRecord(segment, segments[visited]);
                ++visited;
            }
        }
        if (segmentCount)
            *segmentCount = visited;
    });
}

} // extern "C"
