// The library calls that act on an environment working through a server:
// transactions, modes and the conditions of a server's file are sent on.
#include "server_calls.h"

#include "remote_handle.h"
#include "session.h"

#include <cstring>

namespace orx::remote {

using namespace wire;

namespace {

// Closes the handles closed inside the transaction that just ended.
void ClosePending(Environment &env) ORX_REQUIRES(env.section) {
    // The next link is taken before DestroyHandle frees the current handle.
    for (Handle *h = env.firstHandle, *next; h; h = next) {
        next = h->next;
        // Only remote handle types are cast to RemoteHandle; other handles carry no pending close.
        if (h->type != kTypeRemote && h->type != kTypeRemoteCached)
            continue;
        RemoteHandle &r = Remote(*h);
        if (!r.closePending)
            continue;
        // With no connection the server is not told, but the handle is still destroyed.
        if (Connection *c = ConnectionOf(env)) {
            c->Start(kClose).Int32(r.serverHandle());
            c->Exchange();
        }
        DestroyHandle(h);
    }
}

} // namespace

int32_t ForwardTransaction(Environment &env, int32_t which) {
    EnvSection section(env);
    Connection *c = ConnectionOf(env);
    if (!c)
        return -1;
    static const Opcode kOpcodes[] = {kBeginTX, kCommitTX, kRollbackTX};
    c->Start(kOpcodes[which]).Int32(c->serverEnvironment);
    int32_t result = -1;
    // A failed exchange or a malformed reply leaves the result at -1.
    if (c->Exchange()) {
        try {
            FrameReader in = c->Reply();
            result = in.Int32();
        } catch (const MalformedFrame &) {
        }
    }
    // Pending closes run after commit and rollback, never after begin.
    if (which != 0)
        ClosePending(env);
    return result;
}

void ForwardMode(Environment &env, int32_t mode, intptr_t value) {
    EnvSection section(env);
    Connection *c = ConnectionOf(env);
    if (!c)
        return;
    FrameWriter &out = c->Start(kSetEnvMode);
    out.Int32(c->serverEnvironment), out.Int32(mode);
    // The three text modes send up to 1023 characters of the caller's string; every other mode
    // sends the value cut to 32 bits.
    if (mode == ORK_ENV_TEXT_6 || mode == ORK_ENV_TEXT_7 || mode == ORK_ENV_TEXT_8)
        out.String(std::string(reinterpret_cast<const char *>(value), strnlen(reinterpret_cast<const char *>(value), 1023)));
    else
        out.Int32(static_cast<int32_t>(value));
    c->Exchange();
}

int32_t ForwardRestriction(Handle &hb, int32_t slot, const ORK_RESTRICTION *record) {
    if (!record)
        return 0; // refused here as for a local file
    RemoteHandle &h = Remote(hb);
    try {
        HandleCall call(h, kPutRestrictInfo);
        FrameWriter &out = call.out();
        out.Int32(h.serverHandle()), out.Int32(slot);
        const int32_t valueLength = record->valueLength;
        // The value length is sent as 0 when there is no value, so that the count matches the
        // bytes that follow.
        for (int32_t field : {record->field, record->offset, record->maxLength, record->op, record->decimals,
                              valueLength > 0 && record->value ? valueLength : 0})
            out.Int32(field);
        if (valueLength > 0 && record->value)
            out.Counted(record->value, static_cast<size_t>(valueLength));
        return call.Send().Int32() == -1 ? -1 : 0;
    } catch (const RaisedError &) {
        return -1;
    } catch (const MalformedFrame &) {
        // A reply that does not parse is recorded as a network error on the handle.
        h.error = ORK_ERR_NETWORK;
        return -1;
    }
}

} // namespace orx::remote
