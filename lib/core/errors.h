// Error numbers and their texts. Those that callers test are public
// (ORK_ERR_...) and named here by their public names.
#pragma once

#include "face.h" // ErrorText

#include <orxio/orxio.h>

#include <cstdint>

namespace orx {

// Each value must equal the index of its text in kTexts in errors.cpp. The public numbers take
// their values from orxio.h, and the rest are fixed here.
enum ErrorNumber : int32_t {
    kErrOkay = 0,
    kErrCantOpen = ORK_ERR_CANT_OPEN,
    kErrBadHandle = ORK_ERR_BAD_HANDLE,
    kErrInvalidKey = ORK_ERR_INVALID_KEY,
    kErrEndOfFile = ORK_ERR_END_OF_FILE,
    kErrBadFileType = ORK_ERR_BAD_FILE_TYPE,
    kErrKeyNumber = ORK_ERR_KEY_NUMBER,
    kErrLength = ORK_ERR_LENGTH,
    kErrNoMemory = ORK_ERR_NO_MEMORY,
    // From here on the private numbers are literals that must match kTexts by hand. For example,
    // 14 is index 14, "File error : Seek failed".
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
    // LockRecord returns this number, and LockRecordOrRaise raises it, when a record stays locked.
    kErrBusy = 23,
    kErrFileFull = 24,
    kErrDuplicateKey = ORK_ERR_DUPLICATE_KEY,
    kErrRecordLength = 27,
    kErrSegmentNumber = 28,
    kErrIndexedHeader = 29,
    kErrDecompression = 30,
    kErrPassword = ORK_ERR_PASSWORD,
    kErrBadRecordOffset = 32,
    kErrNoFile = ORK_ERR_NO_FILE,
    kErrUnknownOperator = 34,
    kErrReadOnlyFile = ORK_ERR_READ_ONLY_FILE,
    kErrBeginInTransaction = ORK_ERR_BEGIN_IN_TRANSACTION,
    kErrNoTransaction = ORK_ERR_NO_TRANSACTION,
    // LockHeaderOrRaise raises this number when the header lock stays refused.
    kErrHeaderBusy = ORK_ERR_HEADER_BUSY,
    kErrViewVersion = 40,
    kErrBufferContents = 41,
    kErrTooManyHandles = ORK_ERR_TOO_MANY_HANDLES,
    kErrNetwork = ORK_ERR_NETWORK,
    kErrVersion = ORK_ERR_VERSION,
};

} // namespace orx
