// Byte-range locks as open-file-description locks: unlike classic fcntl locks
// they conflict between two opens inside one process and are not dropped when
// some other descriptor of the file closes.
#include "../platform.h"
#include "../system_io.h"
#include "descriptors.h"

#include <fcntl.h>

namespace orx::platform {
namespace {

bool SetLock(int fd, short type, uint64_t position, uint64_t length) {
    if (length == 0)
        return true;
    struct flock lock = {};
    // A read-only descriptor cannot hold a write lock: it holds a shared one,
    // which still conflicts with every writer's lock.
    if (type == F_WRLCK && !posix::IsWritable(fd))
        type = F_RDLCK;
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(MapLockPosition(position));
    lock.l_len = static_cast<off_t>(length);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

} // namespace

uint64_t MapLockPosition(uint64_t position) {
    constexpr uint64_t bit63 = 1ULL << 63, bit62 = 1ULL << 62;
    return (position & bit63) ? ((position & ~bit63) | bit62) : position;
}

bool system_io::TryLockRange(int fd, uint64_t position, uint64_t length) { return SetLock(fd, F_WRLCK, position, length); }

bool system_io::UnlockRange(int fd, uint64_t position, uint64_t length) { return SetLock(fd, F_UNLCK, position, length); }

} // namespace orx::platform
