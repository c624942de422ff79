// The exported keyed-file functions: each checks the handle through the entry
// frame and calls one driver operation.
#include "entry_frame.h"

#include <orxio/orxio.h>

using namespace orx;

namespace {

const uint8_t *Bytes(const void *p) { return static_cast<const uint8_t *>(p); }

// Driver operations read the key and record bytes they are given; a null
// pointer with a positive length would send them past nothing.
void RequireBytes(Handle &h, const void *p, int32_t length) {
    // A null pointer with a length of 0 or below passes. RaiseError does not return, so the driver
    // is never called with the bad pointer.
    if (!p && length > 0)
        RaiseError(h, kErrLength);
}

} // namespace

extern "C" {

// The number is retired first, so that later calls are refused, and the calls
// already inside the handle are waited for. The environment's section is held
// through the close: a shutdown never finds a handle halfway closed.
ORXIO_API int32_t ORXIO_CALL ORK_close(ORK_HANDLE number) {
    // Null when the number names no handle, or when another close took it first.
    Handle *closing = TakeHandleForClose(number);
    if (!closing)
        return -1;
    EnvSection section(*closing->env);
    // The flag is written under the environment's section, which guards it. It stays set if the
    // close fails and the handle remains listed.
    closing->closing = true;
    // The frame gets the handle itself rather than the retired number, which would no longer
    // resolve.
    return RunEntryFrame(closing, WriteChecks::No, [](Handle &h) { return h.driver->Close(h); });
}

ORXIO_API int32_t ORXIO_CALL ORK_ExtReadDirect(ORK_HANDLE number, void *buffer, int32_t size, int32_t mode,
                                               int32_t offset, int32_t recordNumber) {
    return RunEntryFrame(number, WriteChecks::No, [&](Handle &h) {
        // offset and recordNumber go to the driver unchanged; ORK_read passes 0 for both.
        return h.driver->Read(h, buffer, NonNegative(size), mode, offset, recordNumber);
    });
}

ORXIO_API int32_t ORXIO_CALL ORK_read(ORK_HANDLE number, void *buffer, int32_t size, int32_t mode) {
    return ORK_ExtReadDirect(number, buffer, size, mode, 0, 0);
}

ORXIO_API int32_t ORXIO_CALL ORK_seek(ORK_HANDLE number, const void *key, int32_t keyLength, int32_t keyNumber) {
    return RunEntryFrame(number, WriteChecks::No, [&](Handle &h) {
        RequireBytes(h, key, keyLength);
        return h.driver->Seek(h, Bytes(key), keyLength, keyNumber);
    });
}

ORXIO_API int32_t ORXIO_CALL ORK_ExtWrite(ORK_HANDLE number, const void *record, int32_t length, const void *key,
                                          int32_t keyLength, int32_t writeMode, int32_t extra) {
    // Write and remove take the frame's write checks; the other entries pass WriteChecks::No.
    return RunEntryFrame(number, WriteChecks::Yes, [&](Handle &h) {
        // Both buffers are checked before the driver runs, so the driver is not entered when
        // either one is missing.
        RequireBytes(h, record, length);
        RequireBytes(h, key, keyLength);
        return h.driver->Write(h, Bytes(record), length, Bytes(key), keyLength, writeMode, extra);
    });
}

ORXIO_API int32_t ORXIO_CALL ORK_write(ORK_HANDLE number, const void *record, int32_t length, const void *key,
                                       int32_t keyLength) {
    // ORK_write, ORK_insert and ORK_update differ only in the write mode they pass, each with
    // extra 0.
    return ORK_ExtWrite(number, record, length, key, keyLength, ORK_WRITE_ANY, 0);
}

ORXIO_API int32_t ORXIO_CALL ORK_insert(ORK_HANDLE number, const void *record, int32_t length, const void *key,
                                        int32_t keyLength) {
    return ORK_ExtWrite(number, record, length, key, keyLength, ORK_WRITE_INSERT, 0);
}

ORXIO_API int32_t ORXIO_CALL ORK_update(ORK_HANDLE number, const void *record, int32_t length, const void *key,
                                        int32_t keyLength) {
    return ORK_ExtWrite(number, record, length, key, keyLength, ORK_WRITE_UPDATE, 0);
}

ORXIO_API int32_t ORXIO_CALL ORK_remove(ORK_HANDLE number, const void *key, int32_t keyLength) {
    return RunEntryFrame(number, WriteChecks::Yes, [&](Handle &h) {
        RequireBytes(h, key, keyLength);
        // Removal passes extra 0, the same value the plain writes pass.
        return h.driver->Remove(h, Bytes(key), keyLength, 0);
    });
}

ORXIO_API int32_t ORXIO_CALL ORK_setpos(ORK_HANDLE number, int32_t position) {
    return RunEntryFrame(number, WriteChecks::No, [&](Handle &h) { return h.driver->SetPos(h, position); });
}

ORXIO_API int32_t ORXIO_CALL ORK_getpos(ORK_HANDLE number) {
    return RunEntryFrame(number, WriteChecks::No, [](Handle &h) { return h.driver->GetPos(h); });
}

ORXIO_API int32_t ORXIO_CALL ORK_GetKey(ORK_HANDLE number, void *buffer, int32_t size, int32_t keyNumber) {
    return RunEntryFrame(number, WriteChecks::No, [&](Handle &h) {
        // The check sees the raw size before NonNegative applies, so a negative size with a null
        // buffer is not refused here.
        RequireBytes(h, buffer, size);
        return h.driver->GetKey(h, buffer, NonNegative(size), keyNumber);
    });
}

ORXIO_API int32_t ORXIO_CALL ORK_dict(ORK_HANDLE number, int32_t kind, void *buffer, int32_t size) {
    return RunEntryFrame(number, WriteChecks::No, [&](Handle &h) {
        RequireBytes(h, buffer, size);
        // Dict and DictAdd also check the buffer against the caller's size before the driver sees
        // it.
        return h.driver->Dict(h, kind, buffer, NonNegative(size));
    });
}

ORXIO_API int32_t ORXIO_CALL ORK_dict_add(ORK_HANDLE number, int32_t kind, const void *buffer, int32_t length) {
    return RunEntryFrame(number, WriteChecks::No, [&](Handle &h) {
        RequireBytes(h, buffer, length);
        return h.driver->DictAdd(h, kind, buffer, NonNegative(length));
    });
}

ORXIO_API int32_t ORXIO_CALL ORK_keyadjust(ORK_HANDLE number, void *key, int32_t keyLength, int32_t word) {
    return RunEntryFrame(number, WriteChecks::No, [&](Handle &h) {
        RequireBytes(h, key, keyLength);
        // The caller's key is passed as writable bytes, so the driver may change it in place.
        return h.driver->KeyAdjust(h, static_cast<uint8_t *>(key), keyLength, word);
    });
}

ORXIO_API int32_t ORXIO_CALL ORK_UnlockRecord(ORK_HANDLE number, int32_t offset) {
    // UnlockRecord passes its offset as given and checks no bytes, since no buffer is passed.
    return RunEntryFrame(number, WriteChecks::No, [&](Handle &h) { return h.driver->UnlockRecord(h, offset); });
}

// Runs without the frame's checks; a number that names no handle still gives
// -1 rather than a wild call.
ORXIO_API int32_t ORXIO_CALL ORK_RawReadMode(ORK_HANDLE number, int32_t on) {
    // The pin keeps the handle from being freed until this function returns.
    Pinned<Handle> h = PinHandle(number);
    if (!h)
        return -1;
    try {
        return h->driver->RawReadMode(*h, on);
    } catch (const RaisedError &) {
        return -1;
    } catch (...) { // memory ran out
        // Other exceptions get the driver's cleanup first; the error number is stored afterwards
        // for the caller to read.
        AbandonFailedCall(*h);
        h->error = kErrNoMemory;
        return -1;
    }
}

} // extern "C"
