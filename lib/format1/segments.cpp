// Segment files of the block model: "NAME.001" ... hold further blocks; a
// "lnk]" file names the file to use instead.
#include "format1.h"

#include "core/errors.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace orx::f1 {
namespace {

constexpr int kLongestLinkChain = 32;

std::string SegmentName(const std::string &mainName, int segment) {
    char suffix[8];
    std::snprintf(suffix, sizeof suffix, ".%03d", segment);
    return mainName + suffix;
}

// A link's name, relative to the folder of the link file when not absolute.
std::string LinkTarget(const std::string &linkFile, const uint8_t *bytes) {
    std::string name(reinterpret_cast<const char *>(bytes), strnlen(reinterpret_cast<const char *>(bytes), 60));
    const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':'));
    if (absolute)
        return name;
    size_t slash = linkFile.find_last_of("/\\");
    return slash == std::string::npos ? name : linkFile.substr(0, slash + 1) + name;
}

} // namespace

int OpenSegment(Format1Handle &h, int segment) {
    File &file = h.file();
    std::string name = SegmentName(file.resolvedPath, segment);
    std::set<std::string> visited;
    for (int hop = 0; hop < kLongestLinkChain && visited.insert(name).second; ++hop) {
        platform::OpenFailure why;
        int fd = platform::OpenDataFile(name, true, false, &why);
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
        if (std::memcmp(prologue + 4, "lnk]", 4) != 0)
            break;
        name = LinkTarget(name, prologue + 8);
    }
    RaiseError(h, kErrSegmentNumber); // not a segment, or links that loop
}

} // namespace orx::f1
