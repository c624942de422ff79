// Record compression and the collation tables against the independent vectors.
#include "helpers/hex.h"
#include "helpers/vectors.h"

#include "keyed/collation.h"
#include "keyed/compression.h"

#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orx::test {
namespace {

using namespace keyed;
using nlohmann::json;


TEST(RecordCompression, CompressVectors) {
    for (const auto &vector : Vectors("vizer_record_compress.json")) {
        std::vector<uint8_t> data = BytesFromHex(vector["input"]);
        EXPECT_EQ(BytesFromHex(vector["expect"]), CompressRecordData(data.data(), data.size())) << vector["note"];
    }
}

TEST(RecordCompression, DecompressVectors) {
    for (const auto &vector : Vectors("vizer_record_decompress.json")) {
        std::vector<uint8_t> stored = BytesFromHex(vector["input"]["stored"]);
        ASSERT_GE(stored.size(), 2u);
        const size_t room = vector["input"]["room"];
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
    std::string samples[] = {"", "a", "aaaa", std::string(5000, '\0'), std::string(300, 'x') + "tail", "abcabcabc"};
    for (const std::string &sample : samples) {
        auto data = reinterpret_cast<const uint8_t *>(sample.data());
        std::vector<uint8_t> stored = CompressRecordData(data, sample.size());
        ASSERT_LE(stored.size(), sample.size() + 3);
        std::vector<uint8_t> out(sample.size());
        int32_t length = DecompressRecordData(stored.data() + 2, stored.size() - 2, out.data(), out.size());
        ASSERT_EQ(static_cast<int32_t>(sample.size()), length);
        EXPECT_EQ(sample, std::string(out.begin(), out.end()));
    }
}

TEST(Collation, Vectors) {
    const CollationTables &tables = Collation();
    for (const auto &vector : Vectors("vizer_collation.json")) {
        const std::string which = vector["input"];
        const uint8_t *table = which == "upper" ? tables.upper : which == "lower" ? tables.lower : tables.accent;
        std::vector<int> expected = vector["expect"];
        ASSERT_EQ(256u, expected.size());
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(expected[i], table[i]) << which << " of " << i;
    }
}

} // namespace
} // namespace orx::test
