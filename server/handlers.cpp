/*
 * Implements one handler per request. Each decodes its request with DecodeRequest, checks that the
 * environment or handle numbers it names are recorded in the Session's ConnectionObjects, calls
 * the library and writes Result values plus any bytes. Most refuse a number that is not owned with
 * kRefused and never call the library. Open and Numbers keep ConnectionObjects in step with the
 * library: they record environments and handles after creating them and forget them before freeing
 * them. Buffers come from Buffer, so a size of zero or less still gives the library an address.
 */
#include "handlers.h"

#include <algorithm>
#include <cstdio>

namespace orx::server {

using namespace wire;

namespace {

// GetKey never asks for more than this many bytes, whatever size the client sends.
constexpr int kGetKeyRoom = 241;

// Environment-mode queries whose answers are addresses in this process: a
// client has no use for them and must not learn them.
bool AnswersAnAddress(int32_t query) {
    return query == 6 || query == 7 || query == 8 || query == ORK_ENV_CATALOG || query == 12 ||
           query == ORK_QUERY_CURRENT_KEY ||
           query == ORK_QUERY_CALLER_SLOT;
}

} // namespace

// Requests of numbers alone.
void Handlers::Numbers(Opcode opcode) {
    const auto request = DecodeRequest<NumbersRequest>(opcode, in_);
    const int32_t first = request.numbers[0], second = request.numbers[1];
    switch (opcode) {
    case kAllocEnv: {
        const ORK_ENV env = ORK_AllocEnv();
        // -1 and 0 are not recorded as environments; the raw value goes back either way.
        if (env != -1 && env != 0)
            session_.objects.AddEnvironment(env);
        return Result(env);
    }
    case kDeAllocEnv:
        // Forgotten before it is freed; a number that is not owned still gets the reply 0.
        if (OwnEnvironment(first)) {
            session_.objects.ForgetEnvironment(first);
            ORK_DeAllocEnv(first);
        }
        return Result(0);
    case kClose:
        if (!OwnHandle(first))
            return Result(kRefused);
        // Forgotten before closing, so the handle stops being ours even when ORK_close fails.
        session_.objects.ForgetHandle(first);
        return Result(ORK_close(first));
    case kGetErrno: return Result(OwnHandle(first) ? ORK_geterrno(first) : kRefused);
    case kGetPos: return Result(OwnHandle(first) ? ORK_getpos(first) : kRefused);
    case kSetPos: return Result(OwnHandle(first) ? ORK_setpos(first, second) : kRefused);
    case kUnlockRecord: return Result(OwnHandle(first) ? ORK_UnlockRecord(first, second) : kRefused);
    case kBeginTX: return Result(OwnEnvironment(first) ? ORK_BeginTX(first) : kRefused);
    case kCommitTX: return Result(OwnEnvironment(first) ? ORK_CommitTX(first) : kRefused);
    case kRollbackTX: return Result(OwnEnvironment(first) ? ORK_RollbackTX(first) : kRefused);
    case kSetError:
        if (OwnHandle(first))
            ORSetEnvMode(first, ORK_ENV_SET_ERROR, second);
        // Nothing is written, even for a handle that is not ours.
        return; // an empty reply
    // Query makes its own ownership check.
    case kGetEnvMode: return Result(Query(first, second));
    default: return Unknown(opcode);
    }
}

void Handlers::Dictionary() {
    const auto request = DecodeRequest<DictionaryRequest>(kDictionary, in_);
    std::vector<uint8_t> buffer = Buffer(request.size);
    const int32_t result = OwnHandle(request.handle)
                               ? ORK_dict(request.handle, request.kind, buffer.data(), request.size)
                               : kRefused;
    Result(result);
    // Sends request.size bytes whenever the result is nonnegative, from a buffer one byte larger;
    // a size of zero or less sends a zero count.
    if (result >= 0)
        out_.Counted(buffer.data(), request.size > 0 ? size_t(request.size) : 0);
}

void Handlers::Read() {
    const auto request = DecodeRequest<ReadRequest>(kRead, in_);
    std::vector<uint8_t> buffer = Buffer(request.size);
    const int32_t result =
        OwnHandle(request.handle)
            ? ORK_read(request.handle, request.size > 0 ? buffer.data() : nullptr, request.size, request.mode)
            : kRefused;
    Result(result);
    if (result > 0)
        out_.Counted(buffer.data(), std::min<size_t>(size_t(result), size_t(request.size)));
}

void Handlers::GetKey() {
    auto request = DecodeRequest<ReadRequest>(kGetKey, in_);
    // Example: a request for 500 bytes asks the library for 241, and the bytes sent are capped at
    // 241 as well.
    const int32_t size = std::min<int32_t>(request.size, kGetKeyRoom);
    std::vector<uint8_t> key = Buffer(size);
    const int32_t result =
        OwnHandle(request.handle) ? ORK_GetKey(request.handle, key.data(), size, request.mode) : kRefused;
    Result(result);
    // The check on size keeps a request of zero or less from sending bytes.
    if (result >= 1 && size >= 1)
        out_.Counted(key.data(), std::min(result, size));
}

void Handlers::Seek() {
    const auto request = DecodeRequest<SeekRequest>(kSeek, in_);
    Result(OwnHandle(request.handle) ? ORK_seek(request.handle, BytesOf(request.key), int32_t(request.key.size()),
                                                request.keyNumber)
                                     : kRefused);
}

void Handlers::KeyedBytes(Opcode opcode) {
    const auto request = DecodeRequest<KeyedBytesRequest>(opcode, in_);
    const auto length = int32_t(request.bytes.size());
    if (!OwnHandle(request.handle))
        return Result(kRefused);
    // Remove passes only the bytes; dictionary add also passes request.kind.
    Result(opcode == kRemove ? ORK_remove(request.handle, BytesOf(request.bytes), length)
                             : ORK_dict_add(request.handle, request.kind, BytesOf(request.bytes), length));
}

void Handlers::Write() {
    const auto request = DecodeRequest<WriteRequest>(kWrite, in_);
    Result(OwnHandle(request.handle)
               ? ORK_ExtWrite(request.handle, BytesOf(request.record), int32_t(request.record.size()),
                              BytesOf(request.key), int32_t(request.key.size()), request.mode, request.extra)
               : kRefused);
}

void Handlers::SetEnvMode() {
    const auto request = DecodeRequest<SetEnvModeRequest>(kSetEnvMode, in_);
    if (!OwnEnvironment(request.env))
        return Result(kRefused);
    // Text modes pass the address of the request's own string, which lives until this function
    // returns; other modes pass the number.
    const intptr_t value = SetEnvModeRequest::CarriesText(request.mode)
                               ? reinterpret_cast<intptr_t>(request.text.c_str())
                               : intptr_t(request.value);
    Result(int32_t(ORSetEnvMode(request.env, request.mode, value)));
}

bool Handlers::MayReach(const std::string &name) const {
    const ConnectionSettings &settings = session_.settings;
    // With grants enforced, rights of zero or below reach nothing, and kNotIdentified is below
    // zero, so a client must identify first.
    if (settings.enforceGrants && session_.rights <= 0)
        return false;
    return settings.dataRoots.Allows(name);
}

void Handlers::Open() {
    const auto request = DecodeRequest<OpenRequest>(kOpen, in_);
    if (!OwnEnvironment(request.env)) {
        // A failure writes two int32s, -1 and an error, the same layout as a failed open below.
        Result(kRefused);
        return Result(kNotOurs);
    }
    if (!MayReach(request.path)) {
        Result(kRefused);
        return Result(kFileDoesNotExist);
    }
    int16_t flags = request.flags;
    // Without a writable grant the open is forced read-only rather than refused.
    if (session_.settings.enforceGrants && (session_.rights & kWritableRights) == 0)
        flags = int16_t(flags | ORK_OPEN_READONLY);
    int32_t error = 0;
    // An empty password goes as null with length 0.
    const char *password = request.password.empty() ? nullptr : request.password.c_str();
    const ORK_HANDLE handle = ORK_OpenExt(request.env, request.path.c_str(), password,
                                          int32_t(request.password.size()), flags, &error);
    Result(handle);
    // A failure sends the library's error after the -1; a success sends six query answers after
    // the handle, seven int32s in all.
    if (handle == -1)
        return Result(error);
    // Recorded before the queries, which run on the new handle.
    session_.objects.AddHandle(handle, request.env);
    for (int32_t query : {ORK_QUERY_KEY_BUFFER_LENGTH, ORK_QUERY_MAX_DATA_LENGTH, ORK_QUERY_KEY_AREA_LENGTH,
                          ORK_QUERY_RECORD_COUNT, ORK_QUERY_SEPARATOR, ORK_QUERY_STATE})
        Result(int32_t(ORGetEnvMode(handle, query)));
}

void Handlers::RawReadMode() {
    const auto request = DecodeRequest<RawReadModeRequest>(kRawReadMode, in_);
    Result(OwnHandle(request.handle) ? ORK_RawReadMode(request.handle, request.on ? 1 : 0) : kRefused);
}

// The library adjusts the key in place, so it gets the handler's own
// buffer, even for an empty key.
void Handlers::KeyAdjust() {
    const auto request = DecodeRequest<KeyAdjustRequest>(kKeyAdjust, in_);
    // Zero-filled, so the bytes after the key are 0 when the library sees them.
    std::vector<uint8_t> key(kKeyAdjustRoom + 1);
    std::copy(request.key.begin(), request.key.end(), key.begin());
    const int32_t length = int32_t(request.key.size());
    const int32_t result = OwnHandle(request.handle) ? ORK_keyadjust(request.handle, key.data(), length, request.option)
                                                     : kRefused;
    Result(result);
    // The key in its stored form goes back: adjusting it is the call's point.
    if (result == 0 && length > 0)
        out_.Counted(key.data(), size_t(length));
}

void Handlers::Identify() {
    const auto request = DecodeRequest<IdentifyRequest>(kIdentify, in_);
    const auto &texts = request.texts;
    // At most 127 characters of the sixth text are kept as the client's name.
    session_.clientName = texts[5].substr(0, 127);
    // The rights stored here decide MayReach and read-only opens in the requests that follow.
    session_.rights = security::LookUpAccess(session_.settings.grants, texts[0], texts[1], texts[3], texts[4]);
    // The reply is the rights cut to int16.
    out_.Int16(int16_t(session_.rights));
}

void Handlers::Echo(const uint8_t *payload, size_t length) {
    // The request as it came, less its first four bytes.
    if (length > 4)
        out_.Raw(payload + 4, length - 4);
    // Echo decodes no field, so every byte left is marked as read.
    in_.Skip(in_.Left());
}

void Handlers::Unknown(Opcode opcode) {
    std::fprintf(stderr, "Unknown VIZER Opcode - %d\n", int(opcode));
    out_.Int16(kUnknownOpcodeReply);
}

// Queries of the library itself (number 0), of an environment (queries from
// 0 up) or of a handle (negative queries), on our own numbers only.
int32_t Handlers::Query(int32_t number, int32_t query) {
    // Refused before ownership is checked, even for number 0.
    if (AnswersAnAddress(query))
        return -1;
    // Number 0 needs no ownership; the sign of the query chooses between handle and environment.
    // Example: query -3 on number 5 needs handle 5 to be ours.
    const bool ours = number == 0 || (query < 0 ? OwnHandle(number) : OwnEnvironment(number));
    return ours ? int32_t(ORGetEnvMode(number, query)) : kRefused;
}

} // namespace orx::server
