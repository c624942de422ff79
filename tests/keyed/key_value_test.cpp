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


// Format 2's values: a segment takes what its field gives (inner ones too),
// fixed-length keys fill each segment out before the suffix, a reversed short
// segment ends where its bytes end, and the caller's form complements by the
// segment flag.
KeySchema Format2Schema(bool fixedKeys, std::vector<Segment> segments) {
    KeySchema schema;
    schema.primaryKeyLength = 4;
    schema.maxDataLength = 20;
    schema.separator = ',';
    schema.paddedKeys = fixedKeys;
    schema.dialect = {true, true, true};
    schema.segments = std::move(segments);
    int32_t length = 4; // every key here is an alternate key
    for (const Segment &s : schema.segments)
        length += SegmentKeyLength(schema, s);
    schema.keys[1] = {length, 0, static_cast<int>(schema.segments.size()), 0};
    return schema;
}

TEST(KeyedKeyValue, Format2SegmentsTakeWhatTheirFieldsGive) {
    // Data "AB,10": field 1 "AB", field 2 "10".
    const std::vector<uint8_t> record = {0, 'K', 'E', 'Y', '1', 0, 5, 'A', 'B', ',', '1', '0'};
    const Segment first{1, 1, 0, 6}, second{1, 2, 0, 4};
    Segment reversed{1, 2, 0, 4};
    reversed.flags = 0x0010;
    Segment descending{1, 1, 0, 3};
    descending.descending = true;
    descending.flags = kSegDescending;
    struct Case {
        const char *what;
        bool fixedKeys;
        std::vector<Segment> segments;
        std::vector<uint8_t> expected; // the counted bytes after the length byte
    };
    const Case cases[] = {
        {"inner segments are not filled out", false, {first, second}, {'A', 'B', '1', '0', 1, 2, 3, 4}},
        {"fixed-length keys fill every segment before the suffix", true, {first, second},
         {'A', 'B', 0, 0, 0, 0, '1', '0', 0, 0, 1, 2, 3, 4}},
        {"a reversed short segment ends where its bytes end", false, {reversed}, {'0', '1', 1, 2, 3, 4}},
        {"and is filled out after them", true, {reversed}, {'0', '1', 0, 0, 1, 2, 3, 4}},
        {"a descending segment fills with 0xFF", true, {descending},
         {uint8_t(~'A'), uint8_t(~'B'), 0xFF, 1, 2, 3, 4}},
    };
    for (const Case &c : cases) {
        const KeySchema schema = Format2Schema(c.fixedKeys, c.segments);
        std::vector<uint8_t> out(schema.keys[1].length + 1, 0xEE);
        BuildKeyValue(schema, 1, record.data(), out.data(), 0x01020304, std::nullopt);
        std::vector<uint8_t> expected(out.size(), 0);
        expected[0] = static_cast<uint8_t>(c.expected.size());
        std::copy(c.expected.begin(), c.expected.end(), expected.begin() + 1);
        EXPECT_EQ(expected, out) << c.what;
    }
    // The descending length bit widens the key; the entries' tails stay zero.
    EXPECT_EQ(3 + 0x80 + 4, Format2Schema(false, {descending}).keys[1].length);
}

TEST(KeyedKeyValue, Format2CallersFormComplementsByTheSegmentFlag) {
    Segment byBit{1, 1, 0, 2};
    byBit.descending = true; // the length bit alone
    Segment byFlag{1, 1, 0, 2};
    byFlag.flags = kSegDescending;
    for (const auto &[segment, complemented] : {std::pair{byBit, false}, std::pair{byFlag, true}}) {
        const KeySchema schema = Format2Schema(false, {segment});
        uint8_t value[] = {2, 'A', 'B'};
        TransformKey(schema, 1, value, KeyForm::Stored);
        EXPECT_EQ(complemented ? uint8_t(~'A') : 'A', value[1]);
        TransformKey(schema, 1, value, KeyForm::Caller);
        EXPECT_EQ('A', value[1]);
    }
}

} // namespace
} // namespace orx::test
