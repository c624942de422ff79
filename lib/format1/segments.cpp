// Segment files of the block model: "NAME.001" ... hold further blocks; a
// "lnk]" file names the file to use instead.
#include "format1.h"

#include "core/errors.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace orx::f1 {
namespace {

// Bounds how many link files OpenSegment follows for one segment; the set of visited names also
// stops loops sooner.
constexpr int kLongestLinkChain = 32;

// Appends a zero-padded three-digit number, so segment 7 of "data" is "data.007".
std::string SegmentName(const std::string &mainName, int segment) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", segment);
    return mainName + suffix;
}

// A link's name, relative to the folder of the link file when not absolute.
std::string LinkTarget(const std::string &linkFile, const uint8_t *bytes) {
    // The name ends at its first zero byte and takes at most 60 bytes.
    std::string name(reinterpret_cast<const char *>(bytes), strnlen(reinterpret_cast<const char *>(bytes), 60));
    // Absolute means a leading slash or backslash, or a colon in the second place as in "C:x".
    const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
    if (absolute)
        return name;
    // A link "dir/a.001" naming "b.001" gives "dir/b.001"; a link file with no folder gives the
    // name unchanged.
    size_t slash = linkFile.find_last_of("/\\");
    return slash == std::string::npos ? name : linkFile.substr(0, slash + 1) + name;
}

// Makes segment file s: a copy of the main file's prologue marked "seg]".
void CreateSegment(Format1Handle &h, int segment, const std::string &name) {
    File &file = h.file();
    uint8_t prologue[512];
    if (platform::ReadAt(file.fd, 0, prologue, sizeof prologue) != sizeof prologue)
        RaiseError(h, kErrSeekFailed);
    // Only bytes 4 to 6 change; OpenSegment checks bytes 4 to 7 for "seg]".
    std::memcpy(prologue + 4, "seg", 3);
    const int fd = platform::CreateNewDataFile(name);
    if (fd < 0)
        RaiseError(h, kErrSegmentNumber);
    // The segment is noted as created before its prologue is written, so a failed write leaves
    // that note in place.
    NoteCreatedSegment(file, segment, name);
    const bool written = platform::WriteAt(fd, 0, prologue, sizeof prologue) == sizeof prologue;
    platform::CloseDataFile(fd);
    if (!written)
        RaiseError(h, kErrWriteFailed);
    // Creating segment 1 records the main file's size at that moment as its limit.
    if (segment == 1)
        file.sizeLimit = platform::FileSize(file.fd);
    // Header byte 248 holds the highest segment made; the dirty flag gets the header written
    // later.
    file.header[248] = static_cast<uint8_t>(segment);
    file.state |= kStateHeaderDirty;
}

} // namespace

int OpenSegment(Format1Handle &h, int segment) {
    File &file = h.file();
    std::string name = SegmentName(file.resolvedPath, segment);
    // A segment above that number does not exist yet and is made first.
    if (segment > file.header[248])
        CreateSegment(h, segment, name);
    std::set<std::string> visited;
    for (int hop = 0; hop < kLongestLinkChain && visited.insert(name).second; ++hop) {
        platform::OpenFailure why;
        int fd = platform::OpenDataFile(name, true, false, &why);
        // Opening for reading only is tried just when the handle or file cannot write.
        if (fd < 0 && ((h.mode & kModeReadOnly) || !h.openedForWriting || file.readOnlyDescriptor))
            fd = platform::OpenDataFile(name, false, false, &why);
        if (fd < 0)
            RaiseError(h, kErrSegmentNumber);
        uint8_t prologue[kHeaderSize];
        if (platform::ReadAt(fd, 0, prologue, sizeof prologue) != kHeaderSize) {
            platform::CloseDataFile(fd);
            RaiseError(h, kErrSegmentNumber);
        }
        if (std::memcmp(prologue + 4, "seg]", 4) == 0) {
            file.segmentFds[segment] = fd;
            return fd;
        }
        platform::CloseDataFile(fd);
        // A prologue that is neither a segment nor a link ends the search with the error below.
        if (std::memcmp(prologue + 4, "lnk]", 4) != 0)
            break;
        name = LinkTarget(name, prologue + 8);
    }
    RaiseError(h, kErrSegmentNumber); // not a segment, or links that loop
}

} // namespace orx::f1
