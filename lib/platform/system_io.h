// The system calls behind the default I/O table, one set per platform.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orx::platform::system_io {

int64_t ReadAt(int fd, int64_t offset, void *buffer, size_t length);
int64_t WriteAt(int fd, int64_t offset, const void *buffer, size_t length);
bool Flush(int fd);
bool Truncate(int fd, int64_t length);
bool TryLockRange(int fd, uint64_t position, uint64_t length);
bool UnlockRange(int fd, uint64_t position, uint64_t length);

} // namespace orx::platform::system_io
