#include "dispatch.h"

#include "handlers.h"

namespace orx::server {

using namespace wire;

void Dispatch(Opcode opcode, const uint8_t *payload, size_t length, FrameReader &in, FrameWriter &out,
              Session &session) {
    Handlers handlers(in, out, session);
    if (NumbersRequest::CountFor(opcode) >= 0 && opcode != kOpenConnection && opcode != kLoadFile)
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
    case kNotSupported: return out.Int16(kNotSupportedReply);
    default: return handlers.Unknown(opcode);
    }
}

void ReplyFieldTooLong(Opcode opcode, const uint8_t *payload, size_t length, FrameWriter &out, Session &session) {
    out.Start();
    if (opcode == kIdentify) {
        out.Int16(-1);
        return;
    }
    if (length >= 5) {
        FrameReader first(payload + 1, length - 1);
        const int32_t handle = first.Int32();
        if (session.objects.OwnsHandle(handle))
            ORSetEnvMode(handle, ORK_ENV_SET_ERROR, kLengthInvalid);
    }
    out.Int32(kRefused);
}

} // namespace orx::server
