// The access mode of each data file descriptor, noted when the descriptor is
// opened, so that taking a lock need not ask the system for it each time.
#pragma once

namespace orx::platform::posix {

void NoteDescriptor(int fd, bool writable);
void ForgetDescriptor(int fd);

// Whether fd was opened for writing: as noted, else as the system says.
bool IsWritable(int fd);

} // namespace orx::platform::posix
