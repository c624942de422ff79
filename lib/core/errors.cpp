/*
 * Maps error numbers to their texts and raises errors as RaisedError exceptions after recording
 * the number on the handle. It also exports the C entry points that report a handle's last error
 * number and text. RaiseError sets the handle's error to -1, lets the driver abandon the failed
 * call, then stores the number and throws. The handle's abandoning flag stops a raise made during
 * that cleanup from starting the cleanup again.
 */
#include "errors.h"

#include "core.h"

#include <orxio/orxio.h>

namespace orx {
namespace {

// The text at index n belongs to error number n, so this order must follow the numbers in
// errors.h.
const char *const kTexts[] = {
    "Okay",
    "Can't open data file",
    "Bad file handle number",
    "Invalid key specified",
    "End of file reached",
    "Bad file type -- Not a KEYED file",
    "Key number invalid",
    "Length invalid",
    "No system memory available",
    "File error : Offset error",
    "File error : Read of key buffer failed",
    "File error : Key header address invalid",
    "File error : Key size invalid",
    "File error : Record size invalid",
    "File error : Seek failed",
    "File error : Read failed",
    "File error : Truncated read",
    "Bad internal function code",
    "File type is indexed",
    "Write command failed",
    "Keyed Io returned bad address",
    "Deleted record chain corrupted",
    "No EOF marker found in keyed file",
    "File header or record busy -- retry later",
    "File full",
    "Reserved error",
    "Duplicate key not allowed",
    "File error : Record length invalid",
    "File error : Invalid Segment number",
    "Unable to access Indexed file header",
    "File error : Decompression failed",
    "File error : Password Incorrect",
    "Bad record offset",
    "File does not exist",
    "Unknown operator in restrict routine",
    "Access Violation: File is in Read Only mode",
    "Begin transaction without ending previous transaction",
    "Rollback/Commit without Begin transaction",
    "File header is busy -- retry later",
    "Required information missing",
    "Views object version wrong",
    "File error : Incorrect buffer contents",
    "No more file handles available (too many open files)",
    "Network error",
    "Version wrong",
};
// A new number needs its text added here and this count raised, or the build fails.
static_assert(sizeof kTexts / sizeof kTexts[0] == 45, "one text for each number 0..44");

} // namespace

// Numbers outside the table, including the -1 that RaiseError stores for a while, give "Unknown
// error": 4 gives "End of file reached", 45 gives "Unknown error".
const char *ErrorText(int32_t number) {
    if (number < 0 || number >= static_cast<int32_t>(sizeof kTexts / sizeof kTexts[0]))
        return "Unknown error";
    return kTexts[number];
}

void AbandonFailedCall(Handle &h) noexcept {
    // Nothing happens during a raise from the driver's own cleanup, when no driver is attached, or
    // when the file lock belongs to another thread or to none.
    if (h.abandoning || !h.driver || h.fileLockOwner.load() != platform::CurrentThreadId())
        return;
    h.abandoning = true;
    h.driver->AbandonCall(h);
    h.abandoning = false;
}

void RaiseError(Handle &h, int32_t number) {
    // The handle holds -1 while the driver cleans up and gets the real number only afterwards.
    h.error = -1;
    // The file and environment critical sections unwind with their guards;
    // the header lock is the driver's and is given up here, while the file
    // section is still held. An error raised by that cleanup only unwinds:
    // the first number is the one the caller sees.
    if (!h.abandoning) {
        AbandonFailedCall(h);
        h.error = number;
    }
    // The exception carries the number as well, so the catcher has it whatever the handle holds.
    throw RaisedError{number};
}

// Drivers call this for operations their file type lacks, and it reports a bad file type.
void NotSupported(Handle &h) { RaiseError(h, kErrBadFileType); }

// Raises without a handle, so no number is recorded and no driver cleanup runs; the catcher reads
// the number from the exception.
void RaiseOpenError(int32_t number) { throw RaisedError{number}; }

} // namespace orx

using namespace orx;

extern "C" {

// Number 0 is never issued, so it is refused before any lookup; a retired or unknown number also
// gives bad handle, and the pin keeps the handle from being retired while error is read.
ORXIO_API int32_t ORXIO_CALL ORK_geterrno(ORK_HANDLE number) {
    if (number == 0)
        return kErrBadHandle;
    Pinned<Handle> h = PinHandle(number);
    return h ? h->error : kErrBadHandle;
}

// Same lookup as ORK_geterrno; the returned text is static, so it stays valid after the pin is
// dropped.
ORXIO_API const char *ORXIO_CALL ORK_strerr(ORK_HANDLE number) {
    if (number == 0)
        return ErrorText(kErrBadHandle);
    Pinned<Handle> h = PinHandle(number);
    return ErrorText(h ? h->error : kErrBadHandle);
}

} // extern "C"
