// The frame every exported keyed-file function runs before it calls a driver
// operation: handle test, recovery point, dead-handle test, record-lock flag.
#pragma once

#include "core.h"
#include "errors.h"

#include <new>

namespace orx {

enum class WriteChecks { No, Yes };

// Runs body(handle) as an entry point: -1 for handles 0, -1 and numbers not
// issued; -1 with the handle's error number when an error is raised.
template <class Body> int32_t RunEntryFrame(int32_t number, WriteChecks writeChecks, Body &&body) {
    Handle *h = FindHandle(number);
    if (!h)
        return -1;
    try {
        if (h->mode & kModeDead)
            RaiseError(*h, kErrBadHandle);
        h->fcb->state &= ~kStateCallAskedLocks;
        if (writeChecks == WriteChecks::Yes) {
            if (!h->openedForWriting)
                RaiseError(*h, kErrReadOnlyFile);
            if (h->mode & kModeReadOnly)
                RaiseError(*h, kErrWriteFailed);
        }
        return body(*h);
    } catch (const RaisedError &) {
        return -1;
    } catch (...) {
        // Memory ran out (or a container refused a size): the call gives
        // back what it took, like for a raised error.
        AbandonFailedCall(*h);
        h->error = kErrNoMemory;
        return -1;
    }
}

// A length argument as a byte count: negative lengths count as no bytes.
inline int32_t NonNegative(int32_t length) { return length < 0 ? 0 : length; }

} // namespace orx
