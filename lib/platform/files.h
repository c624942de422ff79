// Data files: opening and creating them, the replaceable I/O table every
// read, write, flush, truncation and lock goes through, and mapped views.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orx::platform {

// Descriptors are the C runtime's file descriptors (_sopen on Win32, open on
// POSIX), so the drivers can keep them as plain ints.

enum class OpenFailure { None, NotFound, AccessDenied, Other };

// Opens an existing file in binary mode, never creating it. readWrite picks
// the access mode; exclusive denies every other opener reading and writing
// while the file is open (and fails when someone else has it open).
// Returns the descriptor, or -1 with the reason in *why.
int OpenDataFile(const std::string &path, bool readWrite, bool exclusive, OpenFailure *why);

// Creates (or truncates) a file for reading and writing, shared. -1 on failure.
int CreateDataFile(const std::string &path);

// Creates a file that must not exist yet, for reading and writing, shared.
// -1 on failure (also when it exists).
int CreateNewDataFile(const std::string &path);

void CloseDataFile(int fd);

// ---- The I/O table ---------------------------------------------------------
// Every positioned read and write, flush, truncation and byte-range lock of a
// data file goes through this table. The default calls the system; tests put
// their own in front to fail the Nth write, write part of a buffer or stop
// the process at a chosen write, so that failure paths are exercised.
struct FileIo {
    // Return the number of bytes moved (short at end of file, or a short
    // write when the disk fills), or -1 on failure.
    int64_t (*readAt)(int fd, int64_t offset, void *buffer, size_t length);
    int64_t (*writeAt)(int fd, int64_t offset, const void *buffer, size_t length);
    bool (*flush)(int fd);                    // to stable storage
    bool (*truncate)(int fd, int64_t length); // cut (or extend) to length bytes
    // Locks never wait: they are granted or refused at once (below).
    bool (*tryLockRange)(int fd, uint64_t position, uint64_t length);
    bool (*unlockRange)(int fd, uint64_t position, uint64_t length);
    // Whether data files may be read through a mapped view (FileView), which
    // bypasses readAt. Tests that must see every read, or that run the read
    // path of a platform without views, turn it off before opening files.
    bool mapsFiles = true;
};

// The system's own functions.
const FileIo &SystemFileIo();

// Puts io in place of the table in use and returns the one it replaces.
// Only while no other thread does file I/O (tests set it up front).
FileIo ReplaceFileIo(const FileIo &io);

// The table in use.
extern FileIo activeFileIo;

inline int64_t ReadAt(int fd, int64_t offset, void *buffer, size_t length) {
    return activeFileIo.readAt(fd, offset, buffer, length);
}
inline int64_t WriteAt(int fd, int64_t offset, const void *buffer, size_t length) {
    return activeFileIo.writeAt(fd, offset, buffer, length);
}
inline bool FlushFile(int fd) { return activeFileIo.flush(fd); }
inline bool TruncateFile(int fd, int64_t length) { return activeFileIo.truncate(fd, length); }

// Deletes a file by name; false when it cannot be deleted.
bool RemoveFile(const std::string &path);

// Puts the file `from` in the place of `to` in one step: a reader sees the
// old file or the new one, never a mix. False when it cannot.
bool ReplaceFileWith(const std::string &from, const std::string &to);

// Sequential I/O on the descriptor's current position.
bool SeekTo(int fd, int64_t offset);
int64_t ReadNext(int fd, void *buffer, size_t length);

// Size of the open file, or -1.
int64_t FileSize(int fd);

// A read-only view of an open data file through the memory map, so that
// reads of bytes already in the page cache need no system call. It follows
// the file as it grows; bytes it cannot give (past the end, a failed map,
// a platform without the view) the caller reads with ReadAt. On POSIX the
// mapped pages are the page cache that WriteAt fills, in this process and in
// every other, so the view never shows stale bytes. Windows does not promise
// that a view sees what WriteFile wrote, so there the view gives nothing.
// Data files only grow: a file shortened underneath a view is not supported.
class FileView {
  public:
    explicit FileView(int fd);
    ~FileView();
    FileView(const FileView &) = delete;
    FileView &operator=(const FileView &) = delete;
    // Where the length bytes at offset are, or null. Valid until the next call.
    const uint8_t *At(int64_t offset, size_t length) {
        if (offset >= 0 && static_cast<uint64_t>(offset) + length <= valid_)
            return base_ + offset;
        return AtFarther(offset, length);
    }
    // Where the length bytes at offset are when the view already covers
    // them, or null: never maps anew, so pointers taken before stay good.
    const uint8_t *Covered(int64_t offset, size_t length) const {
        if (offset >= 0 && static_cast<uint64_t>(offset) + length <= valid_)
            return base_ + offset;
        return nullptr;
    }
    // The 32-bit word at offset (a multiple of 4) in one load, so that a
    // writer elsewhere is never seen halfway; false when the view cannot
    // give it.
    bool Load32(int64_t offset, uint32_t *word) {
        const uint8_t *at = offset % 4 == 0 ? At(offset, sizeof *word) : nullptr;
        if (!at)
            return false;
        *word = __atomic_load_n(reinterpret_cast<const uint32_t *>(at), __ATOMIC_RELAXED);
        return true;
    }
    // Asks the processor to bring the bytes in ahead of a read (a hint only).
    // Kept out of line on purpose: inlined into the scan step it made scans in
    // primary-key order about 2.5 times slower (measured with orxio_bench).
    void Prefetch(int64_t offset, size_t length) const;
    // The file was cut back to length bytes: nothing beyond is read again.
    void Truncated(uint64_t length) { valid_ = length < valid_ ? length : valid_; }
    // Moves whenever the file is mapped anew: pointers from At taken before
    // then no longer hold.
    uint32_t Mappings() const { return mappings_; }

  private:
    const uint8_t *AtFarther(int64_t offset, size_t length); // past the bytes known so far
    bool Cover(uint64_t end);
    int fd_;
    uint8_t *base_ = nullptr;
    uint64_t mapped_ = 0; // bytes of address space the map reserves
    uint64_t valid_ = 0;  // bytes known to lie inside the file
    uint32_t mappings_ = 0;
};

// ---- Byte-range locks -----------------------------------------------------
// Locks never wait: they are granted or refused at once, and conflict between
// different opens of a file even inside one process (Windows LockFile
// semantics). On POSIX they are open-file-description locks. Positions at or
// above 2^63 do not fit a POSIX offset: they are mapped by clearing bit 63 and
// setting bit 62, a range no other lock of the system uses.
inline bool TryLockRange(int fd, uint64_t position, uint64_t length) {
    return activeFileIo.tryLockRange(fd, position, length);
}
inline bool UnlockRange(int fd, uint64_t position, uint64_t length) {
    return activeFileIo.unlockRange(fd, position, length);
}

// Where a 64-bit lock position lands on this platform (identity on Win32).
uint64_t MapLockPosition(uint64_t position);

} // namespace orx::platform
