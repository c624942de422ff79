// The VIZER codec against the independent vectors, and what it does with
// frames no honest peer sends.
#include "helpers/hex.h"
#include "helpers/vectors.h"
#include "helpers/wire_requests.h"

#include "wire/wire.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orx::test {
namespace {

using namespace wire;
using nlohmann::json;

// Lower-case hex, two digits per byte, in the form the vector files use: {0x0a, 0xff} gives
// "0aff".
std::string Hex(const std::vector<uint8_t> &bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (uint8_t byte : bytes)
        hex += {digits[byte >> 4], digits[byte & 15]};
    return hex;
}

// The JSON string's characters are taken as bytes, one for one, with no hex decoding.
Bytes BytesOf(const json &text) {
    const std::string s = text.get<std::string>();
    return Bytes(s.begin(), s.end());
}

// Builds the request or reply a frames vector describes.
void BuildFrame(const json &input, FrameWriter &out) {
    // The reply vectors: unknown-opcode and not-supported replies are a single 16-bit code, an
    // echo reply is raw bytes, and any other reply_to writes nothing at all.
    if (input.contains("reply_to")) {
        const json &to = input["reply_to"];
        if (to == "unknown opcode")
            out.Int16(kUnknownOpcodeReply);
        else if (to == kNotSupported)
            out.Int16(kNotSupportedReply);
        else if (to == kEcho) {
            // With the opcode byte put in front, skipping 4 drops that byte and the first three of
            // the request content. For the content "abcdef" the reply written is "def".
            const std::string payload = char(kEcho) + input["request_content"].get<std::string>();
            out.Raw(payload.data() + 4, payload.size() - 4);
        }
        return; // 61: an empty reply
    }
    // Any other vector is a request: its fields are read from the JSON by name, and the frame is
    // encoded by the production encoder.
    const auto opcode = static_cast<Opcode>(input["opcode"].get<int>());
    auto encode = [&](const auto &request) { EncodeRequest(request, out); };
    switch (opcode) {
    case kAllocEnv: encode(NumbersRequest{opcode, {}}); break;
    case kGetEnvMode: encode(NumbersRequest{opcode, {input["env"], input["query"]}}); break;
    // Close carries the handle and a second number that is always 0 here.
    case kClose: encode(NumbersRequest{opcode, {input["handle"], 0}}); break;
    case kSetEnvMode: {
        // The value is either text or a number. Whichever one the vector does not give keeps its
        // default, 0 or "".
        SetEnvModeRequest request{opcode, input["env"], input["mode"], 0, ""};
        if (input["value"].is_string())
            request.text = input["value"];
        else
            request.value = input["value"];
        encode(request);
        break;
    }
    case kOpen:
        encode(OpenRequest{opcode, input["env"], input["path"], input["password"], input["flags"], input["extra"]});
        break;
    case kIdentify: {
        // Every text slot of the request is filled, so the vector must give at least that many
        // texts.
        IdentifyRequest request;
        for (size_t i = 0; i < request.texts.size(); ++i)
            request.texts[i] = input["texts"][i];
        encode(request);
        break;
    }
    case kGetTables: {
        CatalogListRequest request{opcode, input["env"], {}, input["word"]};
        for (size_t i = 0; i < 3; ++i)
            request.texts[i] = input["texts"][i];
        encode(request);
        break;
    }
    case kRawReadMode: encode(RawReadModeRequest{opcode, input["handle"], input["flag"]}); break;
    case kRestrictedRead:
    case kBulkRead:
        // count is optional and defaults to 0. Restricted and bulk reads share one request shape
        // and differ only in the opcode.
        encode(RestrictedReadRequest{opcode, input["handle"], input.value("count", 0), input["size"], input["mode"],
                                     BytesOf(input["limit"]), input["flags"]});
        break;
    case kRemove: encode(KeyedBytesRequest{opcode, input["handle"], 0, BytesOf(input["key"])}); break;
    case kSeek: encode(SeekRequest{opcode, input["handle"], input["key_number"], BytesOf(input["key"])}); break;
    case kWrite:
        encode(WriteRequest{opcode, input["handle"], BytesOf(input["record"]), BytesOf(input["key"]), input["mode"],
                            input["extra"]});
        break;
    case kEcho: encode(EchoRequest{opcode, BytesOf(input["content"])}); break;
    // The frame stays empty, so the hex comparison in the caller fails as well.
    default: ADD_FAILURE() << "no builder for opcode " << int(opcode);
    }
}

// Each vector is built and compared byte for byte. Requests, but not replies, must also decode and
// re-encode to the same bytes, which checks the decoder against the encoder.
TEST(WireCodec, FramesMatchTheVectorsAndRequestsDecodeToThemselves) {
    for (const json &vector : Vectors("vizer_frames.json")) {
        SCOPED_TRACE(vector["note"].get<std::string>());
        FrameWriter frame;
        BuildFrame(vector["input"], frame);
        const std::vector<uint8_t> &bytes = frame.Finish();
        EXPECT_EQ(Hex(bytes), vector["expect"].get<std::string>());
        // The length prefix must count exactly the bytes that follow it.
        ASSERT_EQ(PayloadLength(bytes.data()), bytes.size() - kLengthPrefix);
        if (vector["input"].contains("opcode")) {
            FrameWriter again;
            ASSERT_TRUE(ReencodeRequest(bytes.data() + kLengthPrefix, bytes.size() - kLengthPrefix, &again));
            EXPECT_EQ(Hex(again.Finish()), Hex(bytes));
        }
    }
}

// A numeric expect marks an input that EncodeBlock must refuse. Any other input must encode to the
// expected hex and decode back to its exact length and content.
TEST(WireCodec, BlockEncodingMatchesTheVectors) {
    for (const json &vector : Vectors("vizer_block_encode.json")) {
        SCOPED_TRACE(vector["note"].get<std::string>());
        const Bytes input = BytesFromHex(vector["input"]);
        Bytes encoded;
        const bool encodes = EncodeBlock(input.data(), input.size(), &encoded);
        if (vector["expect"].is_number()) {
            EXPECT_FALSE(encodes);
            continue;
        }
        ASSERT_TRUE(encodes);
        EXPECT_EQ(Hex(encoded), vector["expect"].get<std::string>());
        Bytes decoded(input.size());
        EXPECT_EQ(DecodeBlock(encoded.data(), encoded.size(), decoded.data(), decoded.size()),
                  int64_t(input.size()));
        EXPECT_EQ(decoded, input);
    }
}

// The output room is the vector's capacity. A numeric expect is the exact value DecodeBlock must
// return. Otherwise the result is a length, and only that many output bytes are compared.
TEST(WireCodec, BlockDecodingMatchesTheVectors) {
    for (const json &vector : Vectors("vizer_block_decode.json")) {
        SCOPED_TRACE(vector["note"].get<std::string>());
        const Bytes encoded = BytesFromHex(vector["input"]["encoded"]);
        Bytes out(vector["input"]["capacity"].get<size_t>());
        const int64_t made = DecodeBlock(encoded.data(), encoded.size(), out.data(), out.size());
        if (vector["expect"].is_number()) {
            EXPECT_EQ(made, vector["expect"].get<int64_t>());
            continue;
        }
        ASSERT_GE(made, 0);
        out.resize(size_t(made));
        EXPECT_EQ(Hex(out), vector["expect"].get<std::string>());
    }
}

TEST(WireCodec, VersionKeysMatchTheVectors) {
    for (const json &vector : Vectors("vizer_version_key.json"))
        EXPECT_EQ(VersionKey(vector["input"]), vector["expect"].get<int32_t>()) << vector["note"];
}

// A run of 300 zero bytes and five distinct bytes cover both ways the record data can travel.
// Reading back into room one byte short must throw, not write past it. A fresh reader is used
// because in has already consumed the data.
TEST(WireCodec, RecordDataTravelsEncodedOrRawAndRefusesWhatDoesNotFit) {
    const Bytes zeros(300, 0), mixed{1, 2, 3, 4, 5};
    for (const Bytes &record : {zeros, mixed}) {
        FrameWriter out;
        PutRecordData(out, record.data(), record.size());
        const std::vector<uint8_t> &frame = out.Finish();
        FrameReader in(frame.data() + kLengthPrefix, frame.size() - kLengthPrefix);
        Bytes back(record.size());
        EXPECT_EQ(ReadRecordData(in, back.data(), back.size()), record.size());
        EXPECT_EQ(back, record);
        FrameReader tooSmall(frame.data() + kLengthPrefix, frame.size() - kLengthPrefix);
        EXPECT_THROW(ReadRecordData(tooSmall, back.data(), record.size() - 1), MalformedFrame);
    }
}

// Payloads whose counts lie: each must end the exchange, not read or write
// past what there is.
TEST(WireCodec, LyingPayloadsAreRefused) {
    // The hex strings are whole request payloads. Only MalformedFrame passes. Being accepted, or
    // being refused as a field too long, fails the case, and any other exception fails the test.
    const struct {
        const char *hex;
        const char *why;
    } cases[] = {
        {"02000000", "a handle cut short"},
        {"0500000001000100057a", "a seek key shorter than its count"},
        {"050000000100010002000000037a7a7a", "a seek key longer than its announced length"},
        {"05000000010001ffff00000000", "a negative key length"},
        {"2300000001fffffffe", "a negative record length"},
        {"25000000010000000600000800" "41414141414141", "a mode text without room for its count"},
        {"4200020000000141", "a presence word other than 0 and 1"},
        {"3700000001000000020000000141" "000000000000000000", "a doubled length that differs"},
        {"2800000001ffffffff", "a path count of -1"},
    };
    for (const auto &c : cases) {
        const Bytes payload = BytesFromHex(c.hex);
        // A fresh writer per case, so no case sees bytes left by the one before.
        FrameWriter out;
        try {
            ReencodeRequest(payload.data(), payload.size(), &out);
            ADD_FAILURE() << c.why << ": taken";
        } catch (const FieldTooLong &) {
            ADD_FAILURE() << c.why << ": taken for a field too long";
        } catch (const MalformedFrame &) {
        }
    }
}

// A field that the payload holds but the receiver has no room for refuses
// the request, not the connection.
TEST(WireCodec, FieldsLongerThanTheirRoomAreTooLong) {
    // The encoder writes both oversized fields without complaint. Only decoding must refuse them,
    // with FieldTooLong rather than MalformedFrame.
    SetEnvModeRequest mode{kSetEnvMode, 1, 6, 0, std::string(kModeTextRoom, 'x')}; // the NUL is one too many
    KeyAdjustRequest adjust{kKeyAdjust, 1, Bytes(kKeyAdjustRoom + 1, 'k'), 0};
    FrameWriter modeFrame, adjustFrame;
    EncodeRequest(mode, modeFrame);
    EncodeRequest(adjust, adjustFrame);
    for (FrameWriter *frame : {&modeFrame, &adjustFrame}) {
        const std::vector<uint8_t> &bytes = frame->Finish();
        FrameWriter out;
        EXPECT_THROW(ReencodeRequest(bytes.data() + kLengthPrefix, bytes.size() - kLengthPrefix, &out), FieldTooLong);
    }
}

} // namespace
} // namespace orx::test
