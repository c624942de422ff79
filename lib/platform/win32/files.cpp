// Data files on Win32: the C runtime's shared open, so descriptors are the
// runtime's, and LockFile/UnlockFile on the descriptor's OS handle.
#include "../platform.h"
#include "../system_io.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
#include <winternl.h>

namespace orx::platform {
namespace {

// The system's read at an offset (ntdll's own, which no header declares).
using NtReadFileCall = LONG(WINAPI *)(HANDLE file, HANDLE event, void *apcRoutine, void *apcContext,
                                      IO_STATUS_BLOCK *status, void *buffer, ULONG length, LARGE_INTEGER *offset,
                                      ULONG *key);
constexpr LONG kStatusPending = 0x103;
constexpr LONG kStatusEndOfFile = static_cast<LONG>(0xC0000011);

NtReadFileCall FindNtReadFile() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    const FARPROC found = ntdll ? GetProcAddress(ntdll, "NtReadFile") : nullptr;
    return reinterpret_cast<NtReadFileCall>(reinterpret_cast<void (*)()>(found));
}

OpenFailure FailureOf(int err) {
    switch (err) {
    case ENOENT:
        return OpenFailure::NotFound;
    case EACCES:
        return OpenFailure::AccessDenied;
    default:
        return OpenFailure::Other;
    }
}

} // namespace

int OpenDataFile(const std::string &path, bool readWrite, bool exclusive, OpenFailure *why) {
    *why = OpenFailure::None;
    int access = (readWrite ? _O_RDWR : _O_RDONLY) | _O_BINARY;
    int fd = _sopen(path.c_str(), access, exclusive ? _SH_DENYRW : _SH_DENYNO);
    if (fd < 0) {
        // A sharing violation also arrives as EACCES; the read-only retry
        // that follows an access refusal then fails the same way, which is
        // the answer a sharing violation should get.
        *why = FailureOf(errno);
        return -1;
    }
    return fd;
}

int CreateDataFile(const std::string &path) {
    return _sopen(path.c_str(), _O_RDWR | _O_CREAT | _O_TRUNC | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
}

int CreateNewDataFile(const std::string &path) {
    return _sopen(path.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY, _SH_DENYNO, _S_IREAD | _S_IWRITE);
}

void CloseDataFile(int fd) {
    if (fd >= 0)
        _close(fd);
}

bool SeekTo(int fd, int64_t offset) { return _lseeki64(fd, offset, SEEK_SET) == offset; }

int64_t ReadNext(int fd, void *buffer, size_t length) {
    size_t done = 0;
    while (done < length) {
        int n = _read(fd, static_cast<char *>(buffer) + done, static_cast<unsigned>(length - done));
        if (n < 0)
            return done ? static_cast<int64_t>(done) : -1;
        if (n == 0)
            break;
        done += n;
    }
    return static_cast<int64_t>(done);
}

// One system call reads at an offset: NtReadFile told the offset. ReadFile
// told it by an OVERLAPPED structure makes the same call on Windows but
// measured about ten times slower under wine, and a seek and a read make two
// calls (measured a quarter slower under wine). The seek and the read stay
// for a system without NtReadFile.
int64_t system_io::ReadAt(int fd, int64_t offset, void *buffer, size_t length) {
    static const NtReadFileCall ntReadFile = FindNtReadFile();
    const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (!ntReadFile || file == INVALID_HANDLE_VALUE || offset < 0) {
        if (!SeekTo(fd, offset))
            return -1;
        return ReadNext(fd, buffer, length);
    }
    size_t done = 0;
    while (done < length) {
        IO_STATUS_BLOCK status{};
        LARGE_INTEGER at;
        at.QuadPart = offset + static_cast<int64_t>(done);
        const ULONG part = static_cast<ULONG>(std::min<size_t>(length - done, 0x40000000));
        const LONG result =
            ntReadFile(file, nullptr, nullptr, nullptr, &status, static_cast<char *>(buffer) + done, part, &at, nullptr);
        if (result == kStatusEndOfFile)
            break;
        if (result < 0 || result == kStatusPending)
            return done ? static_cast<int64_t>(done) : -1;
        if (status.Information == 0)
            break;
        done += status.Information;
    }
    return static_cast<int64_t>(done);
}

int64_t system_io::WriteAt(int fd, int64_t offset, const void *buffer, size_t length) {
    if (!SeekTo(fd, offset))
        return -1;
    size_t done = 0;
    while (done < length) {
        int n = _write(fd, static_cast<const char *>(buffer) + done, static_cast<unsigned>(length - done));
        if (n <= 0)
            return n < 0 && done == 0 ? -1 : static_cast<int64_t>(done);
        done += n;
    }
    return static_cast<int64_t>(done);
}

int64_t FileSize(int fd) { return _filelengthi64(fd); }

bool system_io::Flush(int fd) { return _commit(fd) == 0; }

bool system_io::Truncate(int fd, int64_t length) { return _chsize_s(fd, length) == 0; }

bool RemoveFile(const std::string &path) { return _unlink(path.c_str()) == 0; }

bool ReplaceFileWith(const std::string &from, const std::string &to) {
    return MoveFileExA(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

uint64_t MapLockPosition(uint64_t position) { return position; }

bool system_io::TryLockRange(int fd, uint64_t position, uint64_t length) {
    if (length == 0)
        return true;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return LockFile(h, static_cast<DWORD>(position), static_cast<DWORD>(position >> 32), static_cast<DWORD>(length),
                    static_cast<DWORD>(length >> 32)) != 0;
}

bool system_io::UnlockRange(int fd, uint64_t position, uint64_t length) {
    if (length == 0)
        return true;
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return UnlockFile(h, static_cast<DWORD>(position), static_cast<DWORD>(position >> 32),
                      static_cast<DWORD>(length), static_cast<DWORD>(length >> 32)) != 0;
}

} // namespace orx::platform
