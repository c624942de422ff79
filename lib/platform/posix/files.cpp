// Data files on POSIX. Sharing modes are emulated with an open-file-description
// lock on one far byte that every opener holds: shared openers hold it for
// reading, exclusive openers for writing, so the two exclude each other the
// way Windows sharing modes do, across processes and inside one process.
#include "../platform.h"
#include "../system_io.h"
#include "descriptors.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orx::platform {
namespace {

// Below the mapped range of the large-file locks (2^62 and up) and far above
// every record lock.
constexpr off_t kShareLockPosition = 0x3FFFFFFFFFFFFF00LL;

OpenFailure FailureOf(int err) {
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return OpenFailure::NotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return OpenFailure::AccessDenied;
    default:
        return OpenFailure::Other;
    }
}

// Descriptors up to this number have their mode noted; beyond, the system
// is asked.
constexpr int kNotedDescriptors = 4096;
enum : uint8_t { kNotNoted, kNotedWritable, kNotedReadOnly };
std::atomic<uint8_t> notedModes[kNotedDescriptors];

bool TakeShareLock(int fd, bool exclusive) {
    struct flock lock = {};
    // A descriptor without write access cannot hold a write lock; such an
    // exclusive open then only keeps writers' exclusive opens out.
    lock.l_type = (exclusive && posix::IsWritable(fd)) ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = kShareLockPosition;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Notes fd's access mode; false (and fd closed) when the share lock is refused.
bool Register(int fd, bool writable, bool exclusive) {
    posix::NoteDescriptor(fd, writable);
    if (TakeShareLock(fd, exclusive))
        return true;
    CloseDataFile(fd);
    return false;
}

} // namespace

void posix::NoteDescriptor(int fd, bool writable) {
    if (fd >= 0 && fd < kNotedDescriptors)
        notedModes[fd].store(writable ? kNotedWritable : kNotedReadOnly, std::memory_order_relaxed);
}

void posix::ForgetDescriptor(int fd) {
    if (fd >= 0 && fd < kNotedDescriptors)
        notedModes[fd].store(kNotNoted, std::memory_order_relaxed);
}

bool posix::IsWritable(int fd) {
    if (fd >= 0 && fd < kNotedDescriptors) {
        const uint8_t noted = notedModes[fd].load(std::memory_order_relaxed);
        if (noted != kNotNoted)
            return noted == kNotedWritable;
    }
    return (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY;
}

int OpenDataFile(const std::string &path, bool readWrite, bool exclusive, OpenFailure *why) {
    *why = OpenFailure::None;
    // Record and header locks are write locks, which POSIX grants only on
    // descriptors open for writing. A read-only open therefore still asks for
    // write access (the handle itself never writes) and falls back to a
    // read-only descriptor, whose locks are shared, when that is refused.
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    bool writable = true;
    if (fd < 0 && !readWrite && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        writable = false;
    }
    if (fd < 0) {
        *why = FailureOf(errno);
        return -1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        *why = OpenFailure::Other;
        return -1;
    }
    if (!Register(fd, writable, exclusive)) { // another opener's sharing mode excludes this one
        *why = OpenFailure::Other;
        return -1;
    }
    return fd;
}

// A new file of this process, shared with other openers.
static int CreateShared(const std::string &path, int flags, mode_t permissions) {
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | flags, permissions);
    return fd >= 0 && Register(fd, true, false) ? fd : -1;
}

int CreateDataFile(const std::string &path) { return CreateShared(path, O_TRUNC, 0666); }

int CreateNewDataFile(const std::string &path) { return CreateShared(path, O_EXCL, 0600); }

void CloseDataFile(int fd) {
    if (fd >= 0) {
        posix::ForgetDescriptor(fd);
        close(fd);
    }
}

int64_t system_io::ReadAt(int fd, int64_t offset, void *buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = pread(fd, static_cast<char *>(buffer) + done, length - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return static_cast<int64_t>(done);
}

int64_t system_io::WriteAt(int fd, int64_t offset, const void *buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = pwrite(fd, static_cast<const char *>(buffer) + done, length - done, offset + done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 && done == 0 ? -1 : static_cast<int64_t>(done);
        done += n;
    }
    return static_cast<int64_t>(done);
}

bool system_io::Flush(int fd) { return fsync(fd) == 0; }

bool system_io::Truncate(int fd, int64_t length) {
    int result;
    do
        result = ftruncate(fd, static_cast<off_t>(length));
    while (result != 0 && errno == EINTR);
    return result == 0;
}

bool RemoveFile(const std::string &path) { return unlink(path.c_str()) == 0; }

bool ReplaceFileWith(const std::string &from, const std::string &to) {
    return rename(from.c_str(), to.c_str()) == 0;
}

bool SeekTo(int fd, int64_t offset) { return lseek(fd, offset, SEEK_SET) == offset; }

int64_t ReadNext(int fd, void *buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        ssize_t n = read(fd, static_cast<char *>(buffer) + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return done ? static_cast<int64_t>(done) : -1;
        if (n == 0)
            break;
        done += n;
    }
    return static_cast<int64_t>(done);
}

int64_t FileSize(int fd) {
    struct stat status;
    return fstat(fd, &status) == 0 ? static_cast<int64_t>(status.st_size) : -1;
}

} // namespace orx::platform
