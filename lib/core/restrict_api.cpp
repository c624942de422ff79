// The exported restricted reads: storing conditions, the restricted read
// itself, and the first read that sets conditions, positions and reads in
// one call.
#include "driver_registry.h"
#include "entry_frame.h"
#include "read_first_packet.h"
#include "restrict.h"

#include <orxio/orxio.h>

using namespace orx;

extern "C" {

ORXIO_API int32_t ORXIO_CALL ORK_PutRestrictInfo(ORK_HANDLE number, int32_t slot, const ORK_RESTRICTION *record) {
    Pinned<Handle> h = PinHandle(number);
    if (!h)
        return -1;
    try {
        // A server's file keeps its conditions on the server too: a plain
        // handle reads there, a cached one here.
        const ServerHooks &hooks = Drivers().serverHooks();
        if ((h->type == kTypeRemote || h->type == kTypeRemoteCached) && hooks.restriction &&
            hooks.restriction(*h, slot, record) != 0)
            return -1;
        if (slot == -1) { // clears nothing: the slots of a local handle stay
            h->driver->TakeRestriction(*h, slot, nullptr);
            return 0;
        }
        if (!record)
            RaiseError(*h, kErrLength);
        const RestrictionFields fields{record->field,    record->offset,      record->maxLength, record->op,
                                       record->decimals, record->valueLength, record->value};
        if (!h->driver->TakeRestriction(*h, slot, &fields))
            PutRestriction(*h, slot, fields);
        return 0;
    } catch (const RaisedError &) {
        return -1;
    } catch (const std::bad_alloc &) {
        h->error = kErrNoMemory;
        return -1;
    }
}

ORXIO_API int32_t ORXIO_CALL ORK_RestrictedRead(ORK_HANDLE number, void *buffer, int32_t size, int32_t mode,
                                                void *keyBuffer, int32_t *keyLength, const void *limitKey,
                                                int32_t limitKeyLength, int32_t flags) {
    return RunEntryFrame(number, WriteChecks::No, [&](Handle &h) {
        if ((!buffer && size > 0) || (!limitKey && limitKeyLength > 0))
            RaiseError(h, kErrLength);
        RestrictedReadArgs args{buffer, NonNegative(size), mode, keyBuffer, keyLength,
                                limitKey, NonNegative(limitKeyLength), flags};
        return h.driver->RestrictedRead(h, args);
    });
}

ORXIO_API int32_t ORXIO_CALL ORK_read_ODBC(ORK_HANDLE number, void *buffer, int32_t size, int32_t mode,
                                           void *keyBuffer, int32_t *keyLength, const void *limitKey,
                                           int32_t limitKeyLength) {
    return ORK_RestrictedRead(number, buffer, size, mode, keyBuffer, keyLength, limitKey, limitKeyLength, 0);
}

// A request length above 0 is the packet's size: a packet whose counts ask
// for more bytes than that is refused, never read beyond. A local handle
// given no length (0 or below) takes the packet by its own counts, reading
// exactly the bytes they describe; a remote handle sends the packet on and
// always needs its length.
ORXIO_API int32_t ORXIO_CALL ORK_read_FIRST(ORK_HANDLE number, void *buffer, int32_t size, int32_t mode,
                                            void *keyBuffer, int32_t *keyLength, const void *limitKey,
                                            int32_t limitKeyLength, const void *request, int32_t requestLength) {
    ReadFirstRequest parsed;
    bool onServer = false;
    try {
        Pinned<Handle> h = PinHandle(number);
        if (!h)
            return -1;
        bool sized = requestLength > 0;
        if (!sized && (h->type == kTypeRemote || h->type == kTypeRemoteCached))
            RaiseError(*h, kErrLength);
        size_t length = sized ? static_cast<size_t>(requestLength) : kUnsizedPacket;
        int32_t refused = ParseReadFirstPacket(static_cast<const uint8_t *>(request), length, parsed);
        if (refused)
            RaiseError(*h, refused);
        onServer = h->type == kTypeRemote && Drivers().serverHooks().readFirst;
    } catch (const RaisedError &) {
        return -1;
    }
    // A plain remote handle reads on the server: one request instead of a
    // condition, a seek and a read each.
    if (onServer)
        return RunEntryFrame(number, WriteChecks::No, [&](Handle &h) {
            if ((!buffer && size > 0) || (!limitKey && limitKeyLength > 0))
                RaiseError(h, kErrLength);
            const RestrictedReadArgs args{buffer, NonNegative(size), mode, keyBuffer, keyLength,
                                          limitKey, NonNegative(limitKeyLength), 0};
            return Drivers().serverHooks().readFirst(h, args, request, requestLength);
        });
    for (int i = 0; i < parsed.count; ++i) {
        const PacketRestriction &r = parsed.restrictions[i];
        ORK_RESTRICTION record{r.field, r.offset, r.maxLength, r.op, r.decimals, r.valueLength, 0,
                               reinterpret_cast<const char *>(r.value)};
        if (ORK_PutRestrictInfo(number, i, &record) == -1)
            return -1;
    }
    // A seek that finds no equal key still positions on the next one, where
    // the read begins.
    ORK_seek(number, parsed.key, parsed.keyLength, parsed.keyNumber);
    return ORK_RestrictedRead(number, buffer, size, mode, keyBuffer, keyLength, limitKey, limitKeyLength,
                              parsed.count > 0 ? kApplyRestrictions : 0);
}

} // extern "C"
