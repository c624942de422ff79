// The replaceable I/O table and its default, the system's functions.
#include "platform.h"
#include "system_io.h"

namespace orx::platform {
namespace {

// Constant-initialised, so that I/O during other static initialisation finds
// the table already filled.
constexpr FileIo kSystemFileIo{system_io::ReadAt,   system_io::WriteAt,      system_io::Flush,
                               system_io::Truncate, system_io::TryLockRange, system_io::UnlockRange};

} // namespace

FileIo activeFileIo = kSystemFileIo;

const FileIo &SystemFileIo() { return kSystemFileIo; }

FileIo ReplaceFileIo(const FileIo &io) {
    FileIo previous = activeFileIo;
    activeFileIo = io;
    return previous;
}

} // namespace orx::platform
