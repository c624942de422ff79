// Every write of the engine goes through the journal of its operation: the
// bytes it overwrites and the length each file had before. When a write fails
// or falls short (a full disk, an I/O error), the operation's earlier writes
// are put back and appended bytes cut off, so the files are as they were
// before the operation. Overwriting bytes that exist rarely fails where
// appending did, so putting them back usually succeeds.
#include "format1.h"

#include "core/errors.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {
namespace {

constexpr size_t kRoomKept = 1 << 20;

int64_t LengthBefore(File &file, int fd) {
    for (const auto &[known, length] : file.journal.lengths)
        if (known == fd)
            return length;
    const int64_t length = platform::FileSize(fd);
    file.journal.lengths.emplace_back(fd, length);
    return length;
}

// Appends the bytes that a write at offset will overwrite. A place written
// twice has two images: putting them back newest first ends with the oldest.
void KeepImage(File &file, int fd, int64_t offset, size_t length) {
    WriteJournal &journal = file.journal;
    if (journal.used + length > journal.room) {
        const size_t room = std::max(journal.used + length, 2 * journal.room);
        std::unique_ptr<uint8_t[]> grown(new uint8_t[room]);
        if (journal.used)
            std::memcpy(grown.get(), journal.bytes.get(), journal.used);
        journal.bytes = std::move(grown);
        journal.room = room;
    }
    const int64_t got = ReadFileBytes(file, fd, offset, journal.bytes.get() + journal.used, length);
    if (got <= 0)
        return;
    journal.images.push_back({fd, offset, journal.used, static_cast<size_t>(got)});
    journal.used += static_cast<size_t>(got);
}

} // namespace

void WriteFileBytes(Format1Handle &h, int fd, int64_t offset, const void *bytes, size_t length, int32_t error) {
    File &file = h.file();
    const int64_t before = LengthBefore(file, fd);
    if (offset < before)
        KeepImage(file, fd, offset, static_cast<size_t>(std::min<int64_t>(int64_t(length), before - offset)));
    file.slotReadAhead.Forget();
    if (platform::WriteAt(fd, offset, bytes, length) != static_cast<int64_t>(length)) {
        UndoWrites(file);
        RaiseError(h, error);
    }
}

void NoteCreatedSegment(File &file, int segment, const std::string &path) {
    file.journal.createdSegments.emplace_back(segment, path);
}

bool UndoWrites(File &file) {
    WriteJournal &journal = file.journal;
    file.slotReadAhead.Forget();
    bool restored = true;
    for (auto image = journal.images.rbegin(); image != journal.images.rend(); ++image) {
        uint8_t *bytes = journal.bytes.get() + image->start;
        if (image->fd == file.fd && image->offset == 0 && image->length >= kHeaderSize) {
            // The header keeps the change counter it was given: readers in
            // other processes must still see that the file changed.
            std::memcpy(bytes + 36, file.header + 36, 4);
            std::memcpy(bytes + 253, file.header + 253, 2);
        }
        if (platform::WriteAt(image->fd, image->offset, bytes, image->length) != static_cast<int64_t>(image->length))
            restored = false;
    }
    for (const auto &[fd, length] : journal.lengths) {
        if (length < 0 || platform::FileSize(fd) <= length)
            continue;
        if (!platform::TruncateFile(fd, length))
            restored = false;
        else if (fd == file.fd && file.view)
            file.view->Truncated(static_cast<uint64_t>(length));
    }
    for (const auto &[segment, path] : journal.createdSegments) {
        if (file.segmentFds[segment]) { // an open file cannot be removed on Windows
            platform::CloseDataFile(file.segmentFds[segment]);
            file.segmentFds[segment] = 0;
        }
        platform::RemoveFile(path);
    }
    const bool putBack = journal.putBack || !journal.lengths.empty();
    journal.Clear();
    journal.putBack = putBack;
    if (journal.room > kRoomKept) { // a large commit's images: give the memory back
        journal.bytes.reset();
        journal.room = 0;
    }
    return restored;
}

} // namespace orx::f1
