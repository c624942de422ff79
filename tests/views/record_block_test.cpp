// Record blocks as a views runtime may send them, true or not.
#include "views/record_block.h"

#include <gtest/gtest.h>

#include <string>

namespace orx {
namespace {

TEST(RecordBlockTest, FindsRecordsAndRefusesLengthsBeyondTheBlock) {
    struct Case {
        std::string bytes;
        bool parsed;
        std::vector<size_t> lengths;
    } cases[] = {
        {std::string("\x00\x02\x00\x00\x00\x02" "ab\x00\x00\x00\x01" "c", 13), true, {2, 1}},
        {std::string("\x00\x02\x00\x00\x00\x00\x00\x00\x00\x01" "c", 11), true, {0}}, // the end mark ends it
        {std::string("\x00\x00", 2), true, {}},
        {std::string("\x00\x01\x00\x00\x00\x02" "abEXTRA", 13), true, {2}},
        {std::string("\x00\x01\x00\x00\x00\x05" "ab", 8), false, {}},         // longer than the block
        {std::string("\x00\x01\xFF\xFF\xFF\xFF" "ab", 8), false, {}},         // far longer
        {std::string("\x00\x03\x00\x00\x00\x01" "a\x00\x00", 9), false, {}},  // a length cut short
        {std::string("\x00", 1), false, {}},
        {std::string(), false, {}},
    };
    for (const Case &c : cases) {
        std::vector<RecordSpan> records;
        EXPECT_EQ(ParseRecordBlock(reinterpret_cast<const uint8_t *>(c.bytes.data()), c.bytes.size(), records),
                  c.parsed)
            << c.bytes.size();
        if (!c.parsed)
            continue;
        std::vector<size_t> lengths;
        for (const RecordSpan &r : records)
            lengths.push_back(r.length);
        EXPECT_EQ(lengths, c.lengths);
    }
}

} // namespace
} // namespace orx
