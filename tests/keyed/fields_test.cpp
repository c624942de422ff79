// Finding a field in record data, separated or length-prefixed, including
// the fields the data does not reach.
#include "keyed/fields.h"

#include <gtest/gtest.h>
#include <vector>

namespace orx::test {
namespace {

using keyed::FieldSpan;
using keyed::kLengthPrefixes;

// Each case pairs data, a separator or kLengthPrefixes and a field number. Field 0 is the whole
// data and fields count from 1. Every answer is a start and a length inside the data, so a field
// the data does not reach comes back empty at data.size(), as in the cut cases with start 4 or 3.
TEST(KeyedFields, FindDataField) {
    struct Case {
        const char *what;
        std::vector<uint8_t> data;
        int separator;
        int field;
        bool fourByteLengths;
        size_t start, length;
    };
    // Two fields, "ab" at 0 and "cd" at 3, so field 2 starts just past the separator at offset 3.
    const std::vector<uint8_t> separated = {'a', 'b', ';', 'c', 'd'};
    // In the length-prefixed cases each field's bytes follow its prefix. In {2,'a','b',0xF1,3,...}
    // field 1 is the two bytes after the 2, and 0xF1 is followed by the length 3, so field 2
    // starts at 5 with length 3. The two 0xF4 cases differ only in fourByteLengths: with it the
    // length 2 is read; without it the same bytes give start 1, length 4.
    const Case cases[] = {
        {"field 0 is the whole data", separated, ';', 0, false, 0, 5},
        {"the first field ends at a separator", separated, ';', 1, false, 0, 2},
        {"the last field ends with the data", separated, ';', 2, false, 3, 2},
        {"a field beyond the last separator is empty at the end", separated, ';', 3, false, 5, 0},
        {"no data: empty", {}, ';', 1, false, 0, 0},
        {"one-byte lengths, then 0xF1 and its length", {2, 'a', 'b', 0xF1, 3, 'c', 'd', 'e'}, kLengthPrefixes, 2,
         false, 5, 3},
        {"0xF2 and a big-endian length", {0xF2, 0, 2, 'x', 'y'}, kLengthPrefixes, 1, false, 3, 2},
        {"a byte 0x93 is a field of four", {0x93, 1, 2, 3, 4}, kLengthPrefixes, 1, false, 1, 4},
        {"0xF4 and a four-byte length where asked for", {0xF4, 0, 0, 0, 2, 'x', 'y'}, kLengthPrefixes, 1, true, 5, 2},
        {"0xF4 alone elsewhere", {0xF4, 0, 0, 0, 2, 'x', 'y'}, kLengthPrefixes, 1, false, 1, 4},
        {"a last field longer than the data is cut", {5, 'a'}, kLengthPrefixes, 1, false, 1, 1},
        {"a field before it runs past the data", {5, 'a', 1, 'b'}, kLengthPrefixes, 2, false, 4, 0},
        {"a prefix cut short by the end", {1, 'a', 0xF2, 0}, kLengthPrefixes, 2, false, 4, 0},
        {"a four-byte length cut short", {0xF4, 0, 0}, kLengthPrefixes, 1, true, 3, 0},
    };
    for (const Case &c : cases) {
        // Start and length are checked separately, each labelled with the case's text, so a
        // failure names the rule broken.
        const FieldSpan span = keyed::FindDataField(c.data.data(), c.data.size(), c.separator, c.field,
                                                    c.fourByteLengths);
        EXPECT_EQ(c.start, span.start) << c.what;
        EXPECT_EQ(c.length, span.length) << c.what;
    }
}

} // namespace
} // namespace orx::test
