// Error numbers and their texts.
#pragma once

#include <cstdint>

namespace orx {

enum ErrorNumber : int32_t {
    kErrOkay = 0,
    kErrCantOpen = 1,
    kErrBadHandle = 2,
    kErrInvalidKey = 3,
    kErrEndOfFile = 4,
    kErrBadFileType = 5,
    kErrKeyNumber = 6,
    kErrLength = 7,
    kErrNoMemory = 8,
    kErrOffset = 9,
    kErrReadKeyBuffer = 10,
    kErrKeyHeaderAddress = 11,
    kErrKeySize = 12,
    kErrRecordSize = 13,
    kErrSeekFailed = 14,
    kErrReadFailed = 15,
    kErrTruncatedRead = 16,
    kErrBadFunctionCode = 17,
    kErrWriteFailed = 19,
    kErrBadAddress = 20,
    kErrDeletedChain = 21,
    kErrNoEndMarker = 22,
    kErrBusy = 23,
    kErrFileFull = 24,
    kErrDuplicateKey = 26,
    kErrRecordLength = 27,
    kErrSegmentNumber = 28,
    kErrIndexedHeader = 29,
    kErrDecompression = 30,
    kErrPassword = 31,
    kErrBadRecordOffset = 32,
    kErrNoFile = 33,
    kErrUnknownOperator = 34,
    kErrReadOnlyFile = 35,
    kErrBeginInTransaction = 36,
    kErrNoTransaction = 37,
    kErrHeaderBusy = 38,
    kErrTooManyHandles = 42,
    kErrNetwork = 43,
    kErrVersion = 44,
};

// The text of an error number; "Unknown error" outside 0..44.
const char *ErrorText(int32_t number);

} // namespace orx
