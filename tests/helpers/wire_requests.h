// Decodes any request payload (opcode byte first) with the codec's request
// shapes and encodes it again: what the server's dispatch will do with the
// fields, without the handlers. Throws MalformedFrame like the decoders;
// returns false for an opcode without a shape.
#pragma once

#include "wire/wire.h"

namespace orx::test {

// Reads the opcode byte, decodes the remaining bytes with the request shape for that opcode and
// encodes the result into out. out is restarted before any decoding, so whatever it held is
// dropped even when false is returned or a decoder throws.
inline bool ReencodeRequest(const uint8_t *payload, size_t length, wire::FrameWriter *out) {
    using namespace wire;
    FrameReader in(payload, length);
    const auto opcode = static_cast<Opcode>(in.Byte());
    out->Start();
    // A generic lambda, so every case can hand over its own request type in a single expression
    // and report success.
    auto again = [&](auto &&request) {
        EncodeRequest(request, *out);
        return true;
    };
    // Opcodes whose requests are only a fixed count of numbers are decided before the switch; a
    // count of zero or more means NumbersRequest has a shape for them, so these never reach the
    // switch.
    if (NumbersRequest::CountFor(opcode) >= 0)
        return again(DecodeRequest<NumbersRequest>(opcode, in));
    switch (opcode) {
    case kDictionary: return again(DecodeRequest<DictionaryRequest>(opcode, in));
    // Some opcodes share one shape; the decoder is given the opcode, so the same shape serves each
    // of them.
    case kRead:
    case kGetKey: return again(DecodeRequest<ReadRequest>(opcode, in));
    case kSeek: return again(DecodeRequest<SeekRequest>(opcode, in));
    case kRemove:
    case kDictionaryAdd: return again(DecodeRequest<KeyedBytesRequest>(opcode, in));
    case kEcho: return again(DecodeRequest<EchoRequest>(opcode, in));
    case kReservedMode2:
    case kReservedMode1:
    case kReservedMode7:
    case kReservedMode6: return again(DecodeRequest<ReservedRequest>(opcode, in));
    case kPutRestrictInfo: return again(DecodeRequest<RestrictInfoRequest>(opcode, in));
    case kProfileString: return again(DecodeRequest<ProfileStringRequest>(opcode, in));
    case kFindFirst:
    case kFileMode: return again(DecodeRequest<PathRequest>(opcode, in));
    case kRestrictedRead:
    case kBulkRead: return again(DecodeRequest<RestrictedReadRequest>(opcode, in));
    case kWrite: return again(DecodeRequest<WriteRequest>(opcode, in));
    case kSetEnvMode: return again(DecodeRequest<SetEnvModeRequest>(opcode, in));
    case kOpen: return again(DecodeRequest<OpenRequest>(opcode, in));
    case kReadFirst: return again(DecodeRequest<ReadFirstRequest>(opcode, in));
    case kDescribeIndex: return again(DecodeRequest<DescribeIndexRequest>(opcode, in));
    case kRawReadMode: return again(DecodeRequest<RawReadModeRequest>(opcode, in));
    case kKeyAdjust: return again(DecodeRequest<KeyAdjustRequest>(opcode, in));
    case kGetTables:
    case kGetColumns: return again(DecodeRequest<CatalogListRequest>(opcode, in));
    case kReadDirect: return again(DecodeRequest<ReadDirectRequest>(opcode, in));
    case kIdentify: return again(DecodeRequest<IdentifyRequest>(opcode, in));
    // An opcode without a shape gives false without reading anything past the opcode byte.
    default: return false;
    }
}

} // namespace orx::test
