// Opening a server's file: the server opens it and describes it; files of
// few records are then held whole by the client, the others read through.
#include "remote_handle.h"
#include "session.h"

#include "../core/errors.h"

#include <cstring>

namespace orx::remote {

using namespace wire;

namespace {

// The longest password that is sent with its text.
constexpr int32_t kLongestPassword = 63;

// Either returns the server's reply or raises: the connection is missing, the exchange fails, or
// the reply cannot be read, and each raises a network open error.
OpenReply AskServerToOpen(const orx::OpenRequest &r) {
    Environment &env = *r.env;
    EnvSection section(env);
    Connection *c = ConnectionOf(env);
    if (!c)
        RaiseOpenError(kErrNetwork);
    FrameWriter &out = c->Start(kOpen);
    out.Int32(c->serverEnvironment);
    out.String(r.resolvedName);
    // A null password is sent as length 0, whatever passwordLength says.
    const int32_t passwordLength = r.password ? r.passwordLength : 0;
    out.Int32(passwordLength);
    // The text goes only with a length from 1 to 63, cut at the first zero within that length. Any
    // other length sends the length word alone.
    if (passwordLength >= 1 && passwordLength <= kLongestPassword)
        out.String(std::string(r.password, strnlen(r.password, size_t(passwordLength))));
    out.Int16(static_cast<int16_t>(r.openFlags));
    out.Int32(0);
    if (!c->Exchange())
        RaiseOpenError(kErrNetwork);
    try {
        FrameReader in = c->Reply();
        return ReadOpenReply(in);
    } catch (const MalformedFrame &) {
        RaiseOpenError(kErrNetwork);
    }
}

} // namespace

Handle *OpenRemote(const orx::OpenRequest &r) {
    const OpenReply reply = AskServerToOpen(r);
    // A server handle of -1 means the open failed. A positive server error is raised as it is, and
    // any other value raises kErrCantOpen.
    if (reply.handle == -1)
        RaiseOpenError(reply.error > 0 ? reply.error : kErrCantOpen);

    // The handle is held by a unique_ptr, so a raise before release, as from RegisterHandle, frees
    // it.
    std::unique_ptr<RemoteHandle> h(new RemoteHandle);
    h->file.reset(new RemoteFile);
    RemoteFile &f = *h->file;
    f.path = r.resolvedName;
    // The resolved path marks the file as remote with an empty "[rmt:]" prefix before the server's
    // name.
    f.resolvedPath = "[rmt:]" + r.resolvedName;
    f.serverHandle = reply.handle;
    f.facts = reply.facts;
    h->fcb = &f;
    h->env = r.env;
    h->openedForWriting = r.openedForWriting;
    h->flagWord = reply.facts.flagWord;

    int32_t cacheLimit = 0;
    {
        EnvSection section(*r.env);
        // With no connection the limit stays 0, and no file is held whole.
        cacheLimit = ConnectionOf(*r.env) ? ConnectionOf(*r.env)->cacheLimit : 0;
    }
    const int32_t count = reply.facts.recordCount;
    // With the default limit of 100, a file of 50 records is held whole. Files of 0 or 150
    // records, files opened with kOpenNotWhole, and files the server flags for bulk reads are read
    // through.
    const bool whole = count >= 1 && count <= cacheLimit && !(r.openFlags & kOpenNotWhole) &&
                       !(reply.facts.flagWord & kFlagBulkReads);
    if (whole) {
        h->type = kTypeRemoteCached;
        h->driver = &CachedDriver();
    } else {
        h->type = kTypeRemote;
        h->driver = &PlainDriver();
        // Bulk reading is set up only for handles that are read through.
        SetUpBulk(*h);
    }
    RegisterHandle(*h); // raises 42 when no number is free
    return h.release();
}

} // namespace orx::remote
