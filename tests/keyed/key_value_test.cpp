// Key values built from a record image with the suffixes the caller gives:
// the format decides what an alternate key's suffix and key 0's sequence
// number are.
#include "keyed/key_value.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace orx::test {
namespace {

using namespace keyed;

// Key 0 over the 4-byte primary key area, with the sequence suffix; key 1
// over 3 bytes of the second field of the data.
KeySchema TwoKeys(bool paddedKeys) {
    KeySchema schema;
    schema.primaryKeyLength = 4;
    schema.maxDataLength = 20;
    schema.separator = ';';
    schema.paddedKeys = paddedKeys;
    schema.segments = {{0, kKeyAreaField, 0, 4}, {1, 2, 0, 3}};
    schema.keys[0] = {4 + 4, kKeySequence, 1, 0};
    schema.keys[1] = {3 + 4, 0, 1, 1};
    return schema;
}

TEST(KeyedKeyValue, SuffixesComeFromTheCaller) {
    const std::vector<uint8_t> record = {4, 'K', 'E', 'Y', '1', 0, 5, 'a', 'b', ';', 'c', 'd'};
    struct Case {
        const char *what;
        int key;
        bool paddedKeys;
        std::optional<uint32_t> sequence;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {"an alternate key ends with the suffix, big-endian", 1, false, std::nullopt,
         {6, 'c', 'd', 0x01, 0x02, 0x03, 0x04, 0}},
        {"a padded segment takes its full width before the suffix", 1, true, std::nullopt,
         {7, 'c', 'd', 0, 0x01, 0x02, 0x03, 0x04}},
        {"key 0 takes the sequence number given", 0, false, 0x0A0B0C0D,
         {8, 'K', 'E', 'Y', '1', 0x0A, 0x0B, 0x0C, 0x0D}},
        {"key 0 without a sequence number has no suffix", 0, false, std::nullopt,
         {4, 'K', 'E', 'Y', '1', 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        const KeySchema schema = TwoKeys(c.paddedKeys);
        std::vector<uint8_t> out(schema.keys[c.key].length + 1, 0xEE);
        BuildKeyValue(schema, c.key, record.data(), out.data(), 0x01020304, c.sequence);
        EXPECT_EQ(c.expected, out) << c.what;
    }
}

} // namespace
} // namespace orx::test
