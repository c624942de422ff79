// Opening a data file through the library's public API for a command, and
// what the first eight bytes of a file say about it.
#pragma once

#include <orxio/orxio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orxutil {

// Points an environment at the views: ORXIO_VIEWS lists the folders that
// hold view definitions (views.ini; the current folder when unset), and
// ORXIO_VIEWS_RUNTIME names the folder of the views runtime (when unset the
// system's search finds it).
void SetViewFolders(ORK_ENV env);

// An environment with one file opened in it; both released at the end.
class DataFile {
  public:
    DataFile();
    ~DataFile();
    DataFile(const DataFile &) = delete;
    DataFile &operator=(const DataFile &) = delete;

    // Opens path with the given open flags. On failure prints
    // "orxutil COMMAND: cannot open PATH: error N: TEXT" and returns false.
    bool Open(const char *command, const std::string &path, int32_t openFlags);

    ORK_ENV env() const { return env_; }
    ORK_HANDLE handle() const { return handle_; }
    int32_t openError() const { return openError_; }

    // ORGetEnvMode of the handle.
    long long Fact(int32_t query) const;

  private:
    ORK_ENV env_ = 0;
    ORK_HANDLE handle_ = -1;
    int32_t openError_ = 0;
};

// Reads a record (mode: ORK_READ_NEXT or ORK_READ_SAME) into buffer, growing
// it for a record longer than it holds: the record's length, or -1 (the
// error is on the handle).
int32_t ReadRecord(ORK_HANDLE h, std::vector<uint8_t> &buffer, int32_t mode = ORK_READ_NEXT);

// Seeks the empty key of key number `key` (1 the primary key, or
// ORK_SEEK_RAW) in a file of the type given (ORK_TYPE_...) and returns the
// read mode that gives the first record: a seek that finds nothing places
// the next read at the start, except in a format-2 key, where it stands on
// the next higher record and the current record is the first. -1 when the
// seek failed otherwise.
int32_t SeekFirst(ORK_HANDLE h, int32_t key, int type);

// A name of a file an I/O server holds ("[rmt:host;port]path"): nothing
// about it can be looked at locally.
bool IsRemoteName(const std::string &path);

// The first eight bytes of a file ("" when it cannot be read); for a
// server's file, the magic of the format its server describes.
std::string ReadMagic(const std::string &path);

// "indexed file", "format-1 keyed file", "format-2 keyed file" or
// "not a keyed file", with the type number the library gives it (0: none).
const char *TypeOfMagic(const std::string &magic, int *typeNumber = nullptr);

// A field separator for people: "0x7C '|'", "0x8A", or "none" (-1).
std::string DescribeSeparator(int32_t separator);

// The text of an error number (also for numbers no handle carries).
const char *ErrorTextOf(int32_t number);

// Prints "orxutil COMMAND: PATH: error N: TEXT" and returns the exit status
// of a failed operation.
int FileError(const char *command, const std::string &path, int32_t error);

} // namespace orxutil
