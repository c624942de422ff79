/*
 * Routes one decoded opcode to its handler, on a Handlers object built afresh for each request
 * around the connection's reader, writer and Session. Opcodes that NumbersRequest can decode go to
 * Handlers::Numbers, unless HasNumbersHandler's list sends them on to the switch. The switch
 * chooses the handler for every other opcode, and any opcode it does not list gets Unknown.
 * ReplyFieldTooLong writes a failure in the layout of the handler's own reply, so a client reading
 * the usual layout still finds a failure value.
 */
#include "dispatch.h"

#include "handlers.h"

namespace orx::server {

using namespace wire;

namespace {

// Requests of numbers alone that Handlers::Numbers answers; the other
// requests of that shape have handlers of their own or none.
bool HasNumbersHandler(Opcode opcode) {
    switch (opcode) {
    case kOpenConnection:
    case kLoadFile:
    case kFindNext:
    case kFindClose:
    case kDescribeFile:
    case kFetchTable:
    case kFetchColumn:
    // These decode as numbers alone but skip Numbers; the switch below gives most of them a case
    // of their own, and the rest get the unknown-opcode reply.
    case kDropKey: return false;
    // A negative count marks an opcode that is not a numbers-only request.
    default: return NumbersRequest::CountFor(opcode) >= 0;
    }
}

// Requests whose first field is a handle, which takes the error of a field
// too long for its handler.
bool NamesAHandleFirst(Opcode opcode) {
    switch (opcode) {
    case kDictionary:
    case kRead:
    case kSeek:
    case kRemove:
    case kPutRestrictInfo:
    case kGetKey:
    case kRestrictedRead:
    case kWrite:
    case kReadFirst:
    case kRawReadMode:
    case kKeyAdjust:
    case kDictionaryAdd:
    case kBulkRead:
    case kReadDirect: return true;
    default: return false;
    }
}

} // namespace

void Dispatch(Opcode opcode, const uint8_t *payload, size_t length, FrameReader &in, FrameWriter &out,
              Session &session) {
    Handlers handlers(in, out, session);
    // Decided before the switch, so an opcode HasNumbersHandler accepts never reaches it.
    if (HasNumbersHandler(opcode))
        return handlers.Numbers(opcode);
    switch (opcode) {
    case kDictionary: return handlers.Dictionary();
    case kRead: return handlers.Read();
    case kGetKey: return handlers.GetKey();
    case kSeek: return handlers.Seek();
    case kRemove:
    case kDictionaryAdd: return handlers.KeyedBytes(opcode);
    case kWrite: return handlers.Write();
    case kSetEnvMode: return handlers.SetEnvMode();
    case kOpen: return handlers.Open();
    case kRawReadMode: return handlers.RawReadMode();
    case kKeyAdjust: return handlers.KeyAdjust();
    case kIdentify: return handlers.Identify();
    case kEcho: return handlers.Echo(payload, length);
    case kPutRestrictInfo: return handlers.PutRestrictInfo();
    case kRestrictedRead:
    case kBulkRead: return handlers.RestrictedRead(opcode);
    case kReadFirst: return handlers.ReadFirst();
    case kReadDirect: return handlers.ReadDirect();
    case kLoadFile: return handlers.LoadFile();
    case kProfileString: return handlers.ProfileString();
    case kFindFirst: return handlers.FindFirst();
    case kFindNext: return handlers.FindNext();
    case kFindClose: return handlers.FindClose();
    case kFileMode: return handlers.FileMode();
    case kDescribeFile: return handlers.DescribeFile();
    case kDescribeIndex: return handlers.DescribeIndex();
    case kGetTables:
    case kGetColumns: return handlers.CatalogList(opcode);
    case kFetchTable:
    case kFetchColumn: return handlers.Fetch(opcode);
    // Answered without decoding any field.
    case kNotSupported: return out.Int16(kNotSupportedReply);
    default: return handlers.Unknown(opcode);
    }
}

void ReplyFieldTooLong(Opcode opcode, const uint8_t *payload, size_t length, FrameWriter &out, Session &session) {
    out.Start();
    // Identify's reply is a single int16, so its failure is an int16 -1.
    if (opcode == kIdentify) {
        out.Int16(-1);
        return;
    }
    // ProfileString replies with a single count, which 0 leaves empty; the two catalog lists get a
    // second zero as well.
    if (opcode == kProfileString || opcode == kGetTables || opcode == kGetColumns) {
        out.Int32(0); // these answer a failure with 0
        if (opcode != kProfileString)
            out.Int32(0);
        return;
    }
    // Five bytes are the opcode byte plus a four-byte handle, which is read from payload+1 because
    // the payload starts with the opcode. The error is set only on a handle this connection owns,
    // so another connection's handle is never touched.
    if (NamesAHandleFirst(opcode) && length >= 5) {
        FrameReader first(payload + 1, length - 1);
        const int32_t handle = first.Int32();
        if (session.objects.OwnsHandle(handle))
            ORSetEnvMode(handle, ORK_ENV_SET_ERROR, kLengthInvalid);
    }
    // Every other request, whether or not it names a handle, gets the -1 result.
    out.Int32(kRefused);
}

} // namespace orx::server
