// The memory-mapped view of a data file on POSIX.
#include "platform/platform.h"

#include <cstring>
#include <sys/mman.h>
#include <sys/stat.h>

namespace orx::platform {
namespace {

// The map reserves address space ahead of the file, so that a growing file
// is mapped again only every so often.
constexpr uint64_t kMapStep = uint64_t(64) << 20;

} // namespace

FileView::FileView(int fd) : fd_(fd) {}

FileView::~FileView() {
    if (base_)
        munmap(base_, mapped_);
}

bool FileView::Cover(uint64_t end) {
    if (!activeFileIo.mapsFiles)
        return false;
    struct stat status;
    if (fstat(fd_, &status) != 0 || status.st_size < 0)
        return false;
    valid_ = static_cast<uint64_t>(status.st_size);
    if (end > valid_)
        return false;
    if (valid_ <= mapped_)
        return true;
    if (base_)
        munmap(base_, mapped_);
    base_ = nullptr;
    ++mappings_;
    mapped_ = (valid_ / kMapStep + 1) * kMapStep;
    void *map = mmap(nullptr, mapped_, PROT_READ, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) {
        mapped_ = valid_ = 0;
        return false;
    }
    base_ = static_cast<uint8_t *>(map);
    return true;
}

const uint8_t *FileView::AtFarther(int64_t offset, size_t length) {
    if (offset < 0)
        return nullptr;
    const uint64_t end = static_cast<uint64_t>(offset) + length;
    if (end > valid_ && !Cover(end))
        return nullptr;
    return base_ + offset;
}

void FileView::Prefetch(int64_t offset, size_t length) const {
    if (offset < 0 || length == 0 || static_cast<uint64_t>(offset) + length > valid_)
        return;
    for (size_t at = 0; at < length; at += 64)
        __builtin_prefetch(base_ + offset + at);
    __builtin_prefetch(base_ + offset + length - 1);
}

} // namespace orx::platform
