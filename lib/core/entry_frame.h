// The frame every exported keyed-file function runs before it calls a driver
// operation: handle test, recovery point, dead-handle test, record-lock flag.
#pragma once

#include "core.h"
#include "errors.h"

#include <new>
#include <utility>

namespace orx {

enum class WriteChecks { No, Yes };

// Runs body(handle) as an entry point on a handle the caller keeps alive:
// -1 with the handle's error number when an error is raised.
template <class Body> int32_t RunEntryFrame(Handle *h, WriteChecks writeChecks, Body &&body) {
    try {
        if (h->mode & kModeDead)
            RaiseError(*h, kErrBadHandle);
        h->callAskedLocks = false;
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

// The same on a handle number: -1 for handles 0, -1 and numbers not issued or
// retired. The handle stays pinned for the call, so that a close on another
// thread waits for it.
template <class Body> int32_t RunEntryFrame(int32_t number, WriteChecks writeChecks, Body &&body) {
    Pinned<Handle> h = PinHandle(number);
    return h ? RunEntryFrame(h.get(), writeChecks, std::forward<Body>(body)) : -1;
}

// The same for the face functions that the areas export to the tools,
// which report errors by number: 0, or the error number (2 for a number that
// names no handle, 5 for a handle that driver does not serve).
template <class Body> int32_t RunFaceFrame(int32_t number, const Driver &driver, Body &&body) {
    Pinned<Handle> h = PinHandle(number);
    if (!h)
        return kErrBadHandle;
    const int32_t result = RunEntryFrame(h.get(), WriteChecks::No, [&](Handle &handle) {
        if (handle.driver != &driver)
            RaiseError(handle, kErrBadFileType);
        body(handle);
        return 0;
    });
    return result == 0 ? 0 : h->error;
}

// A length argument as a byte count: negative lengths count as no bytes.
inline int32_t NonNegative(int32_t length) { return length < 0 ? 0 : length; }

} // namespace orx
