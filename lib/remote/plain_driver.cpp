// The plain remote handle: every operation is one request to the server.
#include "remote_handle.h"
#include "session.h"

#include "../core/errors.h"

#include <algorithm>
#include <cstring>

namespace orx::remote {

using namespace wire;

namespace {

// Record and key lengths travel as int16 in some requests.
void RequireInt16(Handle &h, int32_t length) {
    // For example, a length of 40000, or any negative length, raises kErrLength before anything is
    // sent.
    if (length < 0 || length > INT16_MAX)
        RaiseError(h, kErrLength);
}

} // namespace

// Asks the server for its error number for this handle. A positive answer is raised; anything else
// raises a network error. The call's scope closes before RaiseError, so the request is finished
// when the raise leaves.
void RaiseServerError(RemoteHandle &h) {
    int32_t error = kErrNetwork;
    {
        HandleCall call(h, kGetErrno);
        call.out().Int32(h.serverHandle());
        const int32_t answer = call.Send().Int32();
        if (answer > 0)
            error = answer;
    }
    RaiseError(h, error);
}

namespace {

// Only -1 means the server failed; any other value, negative ones included, is returned to the
// caller.
int32_t Checked(RemoteHandle &h, int32_t result) {
    if (result == -1)
        RaiseServerError(h);
    return result;
}

// A request of the handle number and the fields build writes, answered by
// the int32 result alone (read may take more after it).
template <class Build, class ReadMore>
int32_t Request(RemoteHandle &h, Opcode opcode, Build build, ReadMore readMore) {
    // The result is read inside the call's scope, and Checked runs after that scope has closed.
    // This way, a -1 starts RaiseServerError's own request only once this call is finished.
    return Forwarded(h, [&] {
        int32_t result;
        {
            HandleCall call(h, opcode);
            call.out().Int32(h.serverHandle());
            build(call.out());
            FrameReader &in = call.Send();
            result = in.Int32();
            readMore(in, result);
        }
        return Checked(h, result);
    });
}

template <class Build> int32_t Request(RemoteHandle &h, Opcode opcode, Build build) {
    return Request(h, opcode, build, [](FrameReader &, int32_t) {});
}

// A request of the handle number and further numbers.
int32_t NumbersCall(RemoteHandle &h, Opcode opcode, std::initializer_list<int32_t> numbers) {
    return Request(h, opcode, [&](FrameWriter &out) {
        for (int32_t n : numbers)
            out.Int32(n);
    });
}

class Plain : public Driver {
  public:
    int32_t Close(Handle &hb) const override {
        RemoteHandle &h = Remote(hb);
        Environment &env = *h.env;
        EnvSection section(env);
        // While a transaction is open, Close only marks the handle and returns 0, and the handle
        // stays alive.
        if (env.transactionOpen) {
            // The server keeps the handle until the transaction ends, when
            // it is closed there.
            h.closePending = true;
            return 0;
        }
        // A failed or unreadable close is swallowed, and the handle is destroyed either way. The
        // caller gets -1 when no result arrived or the server answered -1, and 0 otherwise.
        int32_t result = -1;
        try {
            HandleCall call(h, kClose);
            call.out().Int32(h.serverHandle());
            result = call.Send().Int32();
        } catch (const RaisedError &) {
        } catch (const MalformedFrame &) {
        }
        DestroyHandle(&h);
        return result == -1 ? -1 : 0;
    }

    int32_t Dict(Handle &hb, int32_t kind, void *buffer, int32_t size) const override {
        RemoteHandle &h = Remote(hb);
        RequireInt16(h, size);
        return Request(
            h, kDictionary,
            [&](FrameWriter &out) {
                out.Int16(int16_t(kind)), out.Int16(int16_t(size));
                // size zero bytes are sent as the buffer's content. The answer is copied into the
                // caller's buffer only when the result is not negative.
                const std::vector<uint8_t> unread(static_cast<size_t>(size));
                out.Counted(unread.data(), unread.size());
            },
            [&](FrameReader &in, int32_t result) {
                if (result >= 0)
                    in.CountedInto(buffer, static_cast<size_t>(size));
            });
    }

    int32_t Seek(Handle &hb, const uint8_t *key, int32_t keyLength, int32_t keyNumber) const override {
        RemoteHandle &h = Remote(hb);
        RequireInt16(h, keyLength);
        // A seek moves the server's position, so any bulk block held here is dropped and the
        // window goes back to its smallest.
        ClearBulk(h);
        h.window = h.minWindow;
        return Request(h, kSeek, [&](FrameWriter &out) {
            out.Int16(int16_t(keyNumber)), out.Int16(int16_t(keyLength));
            out.Counted(key, static_cast<size_t>(keyLength));
        });
    }

    int32_t Write(Handle &hb, const uint8_t *record, int32_t length, const uint8_t *key, int32_t keyLength,
                  int32_t writeMode, int32_t extra) const override {
        RemoteHandle &h = Remote(hb);
        RequireInt16(h, keyLength);
        if (length < 0)
            RaiseError(h, kErrLength);
        // The changed flag is set before the request, so it stays set even when the write fails.
        h.flagWord |= kFlagChanged;
        return Request(h, kWrite, [&](FrameWriter &out) {
            out.Int32(length), out.Counted(record, static_cast<size_t>(length));
            out.Int16(int16_t(keyLength));
            if (keyLength > 0)
                out.Counted(key, static_cast<size_t>(keyLength));
            out.Int32(writeMode), out.Int32(extra);
        });
    }

    int32_t Remove(Handle &hb, const uint8_t *key, int32_t keyLength, int32_t) const override {
        RemoteHandle &h = Remote(hb);
        RequireInt16(h, keyLength);
        h.flagWord |= kFlagChanged;
        return Request(h, kRemove, [&](FrameWriter &out) {
            out.Int16(int16_t(keyLength));
            // A key length of 0 sends the length alone.
            if (keyLength != 0)
                out.Counted(key, static_cast<size_t>(keyLength));
        });
    }

    int32_t SetPos(Handle &hb, int32_t position) const override {
        RemoteHandle &h = Remote(hb);
        return NumbersCall(h, kSetPos, {position});
    }

    int32_t GetPos(Handle &hb) const override {
        RemoteHandle &h = Remote(hb);
        // After a read served from a bulk block the server stands further on:
        // the position of the record the caller got is known here.
        if (h.lastBulkPosition != 0)
            return h.lastBulkPosition;
        // With no record served from a bulk block, the position is asked of the server.
        return NumbersCall(h, kGetPos, {});
    }

    int32_t Read(Handle &hb, void *buffer, int32_t size, int32_t mode, int32_t offset,
                 int32_t recordNumber) const override {
        RemoteHandle &h = Remote(hb);
        return Request(
            h, kReadDirect,
            [&](FrameWriter &out) {
                out.Int32(size), out.Int16(int16_t(mode)), out.Int32(offset), out.Int32(recordNumber);
            },
            [&](FrameReader &in, int32_t result) {
                // Data follows a positive result, or a -2 result with a positive size. It is
                // copied only when the caller gave a buffer.
                if ((result > 0 || (result == -2 && size > 0)) && buffer)
                    in.CountedInto(buffer, static_cast<size_t>(size));
            });
    }

    int32_t RawReadMode(Handle &hb, int32_t on) const override {
        RemoteHandle &h = Remote(hb);
        return Request(h, kRawReadMode, [&](FrameWriter &out) { out.Flag(on != 0); });
    }

    int32_t UnlockRecord(Handle &hb, int32_t offset) const override {
        RemoteHandle &h = Remote(hb);
        return NumbersCall(h, kUnlockRecord, {offset});
    }

    int32_t GetKey(Handle &hb, void *buffer, int32_t size, int32_t keyNumber) const override {
        RemoteHandle &h = Remote(hb);
        RequireInt16(h, size);
        return Request(
            h, kGetKey, [&](FrameWriter &out) { out.Int16(int16_t(size)), out.Int16(int16_t(keyNumber)); },
            [&](FrameReader &in, int32_t result) {
                // The buffer holds the key and zeros after it, as a local read leaves it.
                if (size >= 1)
                    std::memset(buffer, 0, static_cast<size_t>(size));
                // The key is copied only for a successful result and a size from 1 to 241. A
                // larger buffer is left all zeros.
                if (result >= 1 && size >= 1 && size <= 241)
                    in.CountedInto(buffer, static_cast<size_t>(size));
            });
    }

    int32_t KeyAdjust(Handle &hb, uint8_t *key, int32_t keyLength, int32_t word) const override {
        RemoteHandle &h = Remote(hb);
        // Key lengths from 0 to 256 are accepted here, a wider limit than the int16 check the
        // other calls use.
        if (keyLength < 0 || keyLength > 256)
            RaiseError(h, kErrLength);
        const size_t length = static_cast<size_t>(keyLength);
        return Request(
            h, kKeyAdjust,
            [&](FrameWriter &out) {
                out.Int16(int16_t(keyLength));
                if (keyLength > 0)
                    out.Counted(key, length);
                out.Int16(int16_t(word));
            },
            [&](FrameReader &in, int32_t result) {
                // The adjusted key follows a success, as long as it went; a
                // reply without it leaves the caller's key as it was.
                if (result != 0 || length == 0 || in.Left() == 0 || !key)
                    return;
                const uint8_t *adjusted = nullptr;
                // Counted reports how many bytes it gave, and only that many are copied over the
                // caller's key.
                const size_t got = in.Counted(length, &adjusted, keyLength);
                std::memcpy(key, adjusted, got);
            });
    }

    int32_t DictAdd(Handle &hb, int32_t kind, const void *buffer, int32_t length) const override {
        RemoteHandle &h = Remote(hb);
        RequireInt16(h, length);
        return Request(h, kDictionaryAdd, [&](FrameWriter &out) {
            out.Int16(int16_t(kind)), out.Int16(int16_t(length));
            if (length > 0)
                out.Counted(buffer, static_cast<size_t>(length));
        });
    }

    // The server's file is locked by the server's own calls.
    int32_t LockHeader(Handle &) const override { return 0; }
    // Both header calls answer 0 without a request.
    int32_t UnlockHeader(Handle &, int32_t, int32_t) const override { return 0; }

    int32_t DropKey(Handle &hb, int32_t keyNumber) const override {
        RemoteHandle &h = Remote(hb);
        return Forwarded(h, [&] {
            int32_t result;
            {
                HandleCall call(h, kDropKey);
                call.out().Int32(h.serverHandle()), call.out().Int32(keyNumber);
                FrameReader &in = call.Send();
                // A server without the operation answers as for an unknown
                // opcode: two bytes.
                if (call.connection().ReplyLength() == 2 && in.Int16() == kUnknownOpcodeReply)
                    RaiseError(h, kErrBadFileType);
                result = in.Int32();
            }
            return Checked(h, result);
        });
    }

    int32_t RestrictedRead(Handle &hb, const RestrictedReadArgs &args) const override {
        RemoteHandle &h = Remote(hb);
        return Forwarded(h, [&] { return PlainRestrictedRead(h, args); });
    }

    // The record count, which other writers move, is asked of the server.
    HandleFacts Facts(const Handle &hb) const override {
        // The const is cast away because asking the server needs a mutable handle.
        RemoteHandle &h = const_cast<RemoteHandle &>(Remote(hb));
        HandleFacts facts = FactsFromOpen(h);
        try {
            HandleCall call(h, kGetEnvMode);
            call.out().Int32(h.serverHandle()), call.out().Int32(ORK_QUERY_RECORD_COUNT);
            // The count asked of the server replaces the count from the open. A failed or
            // unreadable answer gives -1.
            facts.recordCount = call.Send().Int32();
        } catch (const RaisedError &) {
            facts.recordCount = -1;
        } catch (const MalformedFrame &) {
            facts.recordCount = -1;
        }
        return facts;
    }
};

} // namespace

HandleFacts FactsFromOpen(const RemoteHandle &h) {
    const FileFacts &f = h.file->facts;
    HandleFacts facts;
    facts.separator = f.separator;
    facts.keyAreaLength = f.keyAreaLength;
    facts.maxDataLength = f.maxDataLength;
    facts.recordCount = f.recordCount;
    facts.keyBufferLength = f.keyBufferLength;
    // The record buffer holds the key area and the longest data part: 16 and 200 give 216.
    facts.recordBufferLength = f.keyAreaLength + f.maxDataLength;
    return facts;
}

const Driver &PlainDriver() {
    // One const instance serves every plain handle, so the driver keeps no state of its own.
    static const Plain driver;
    return driver;
}

} // namespace orx::remote
