// Record compression and the collation tables against the independent vectors.
#include "helpers/hex.h"
#include "helpers/vectors.h"

#include "keyed/collation.h"
#include "keyed/compression.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orx::test {
namespace {

using namespace keyed;
using nlohmann::json;


// The expected stored form includes the two leading bytes that the decompressing tests skip before
// decoding.
TEST(RecordCompression, CompressVectors) {
    for (const auto &vector : Vectors("vizer_record_compress.json")) {
        std::vector<uint8_t> data = BytesFromHex(vector["input"]);
        EXPECT_EQ(BytesFromHex(vector["expect"]), CompressRecordData(data.data(), data.size())) << vector["note"];
    }
}

// A vector's expected value is either a number, the return value wanted from the decoder, or the
// hex of the decoded record.
TEST(RecordCompression, DecompressVectors) {
    for (const auto &vector : Vectors("vizer_record_decompress.json")) {
        std::vector<uint8_t> stored = BytesFromHex(vector["input"]["stored"]);
        // The decoder is given the stored bytes after the first two, so a vector needs at least
        // those two.
        ASSERT_GE(stored.size(), 2u);
        const size_t room = vector["input"]["room"];
        // One byte more than room is allocated but only room is offered, so a decoder that wrote
        // one byte too many would still stay inside the vector.
        std::vector<uint8_t> out(room + 1);
        int32_t length = DecompressRecordData(stored.data() + 2, stored.size() - 2, out.data(), room);
        if (vector["expect"].is_number()) {
            EXPECT_EQ(vector["expect"].get<int32_t>(), length) << vector["note"];
        } else {
            ASSERT_GE(length, 0) << vector["note"];
            out.resize(length);
            EXPECT_EQ(BytesFromHex(vector["expect"]), out) << vector["note"];
        }
    }
}

TEST(RecordCompression, RoundTripsAndNeverGrowsMuch) {
    // The samples are an empty record, one byte, a short run, a long run of zeros, a run before a
    // literal tail, and a repeating pattern.
    std::string samples[] = {"", "a", "aaaa", std::string(5000, '\0'), std::string(300, 'x') + "tail", "abcabcabc"};
    for (const std::string &sample : samples) {
        auto data = reinterpret_cast<const uint8_t *>(sample.data());
        std::vector<uint8_t> stored = CompressRecordData(data, sample.size());
        // Compression may add at most three bytes, so the empty record stores in at most three
        // bytes.
        ASSERT_LE(stored.size(), sample.size() + 3);
        std::vector<uint8_t> out(sample.size());
        // The room is exactly the sample's size; a decoder that needed any slack would fail here,
        // and for the empty sample the room is 0.
        int32_t length = DecompressRecordData(stored.data() + 2, stored.size() - 2, out.data(), out.size());
        ASSERT_EQ(static_cast<int32_t>(sample.size()), length);
        EXPECT_EQ(sample, std::string(out.begin(), out.end()));
    }
}

// Every length of run and literal a token can stand for, alone and between
// others: the bytes come back exactly, and nothing past them is written.
TEST(RecordCompression, DecodesEveryTokenLengthExactly) {
    // For length 10, mixed is one literal byte (10 % 9), ten zeros, then the ten literals 1, 8, 15
    // and so on.
    for (size_t length = 1; length <= 400; ++length) {
        std::vector<uint8_t> runs(length, 'r'), literals(length), mixed;
        for (size_t i = 0; i < length; ++i)
            literals[i] = static_cast<uint8_t>(i * 7 + 1);
        mixed.insert(mixed.end(), literals.begin(), literals.begin() + length % 9);
        mixed.insert(mixed.end(), length, 0);
        mixed.insert(mixed.end(), literals.begin(), literals.end());
        for (const std::vector<uint8_t> *sample : {&runs, &literals, &mixed}) {
            std::vector<uint8_t> stored = CompressRecordData(sample->data(), sample->size());
            // The 32 bytes of 0xEE past the sample show any write beyond the decoded length.
            std::vector<uint8_t> out(sample->size() + 32, 0xEE);
            const int32_t decoded =
                DecompressRecordData(stored.data() + 2, stored.size() - 2, out.data(), out.size());
            ASSERT_EQ(static_cast<int32_t>(sample->size()), decoded) << length;
            EXPECT_TRUE(std::equal(sample->begin(), sample->end(), out.begin())) << length;
            EXPECT_EQ(std::vector<uint8_t>(32, 0xEE), std::vector<uint8_t>(out.begin() + decoded, out.end())) << length;
            // One byte less room is refused, not overrun.
            out.assign(sample->size() - 1, 0);
            // Length starts at 1, so size - 1 never wraps; the decoder must return
            // kDecompressBeyondRoom rather than fill the smaller buffer.
            EXPECT_EQ(kDecompressBeyondRoom, DecompressRecordData(stored.data() + 2, stored.size() - 2, out.data(),
                                                                  out.size()))
                << length;
        }
    }
}

TEST(Collation, Vectors) {
    // Each vector names its table; "upper" and "lower" pick those tables and any other name is
    // checked against the accent table.
    const CollationTables &tables = Collation();
    for (const auto &vector : Vectors("vizer_collation.json")) {
        const std::string which = vector["input"];
        const uint8_t *table = which == "upper" ? tables.upper : which == "lower" ? tables.lower : tables.accent;
        std::vector<int> expected = vector["expect"];
        // Checking the size first keeps the loop from reading past the expected list.
        ASSERT_EQ(256u, expected.size());
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(expected[i], table[i]) << which << " of " << i;
    }
}

} // namespace
} // namespace orx::test
