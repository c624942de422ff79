// Windows gives no view: a mapped view is not promised to see what WriteFile
// wrote (and never does for a file on another machine), and while a view of
// a file is mapped SetEndOfFile refuses to shorten it, which taking back a
// failed call's growth needs. Every read goes through ReadAt.
#include "platform/platform.h"

namespace orx::platform {

FileView::FileView(int fd) : fd_(fd) {}

FileView::~FileView() = default;

bool FileView::Cover(uint64_t) { return false; }

const uint8_t *FileView::AtFarther(int64_t, size_t) { return nullptr; }

void FileView::Prefetch(int64_t, size_t) const {}

} // namespace orx::platform
