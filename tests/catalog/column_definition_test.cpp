/*
 * Feeds column definition texts to ApplyColumnDefinition, each on a fresh ColumnEntry, and checks
 * the fields it sets: type and format letters, length and decimals, flag bits, pad, and text
 * values that are either quoted or uppercased. The table of cases covers how keywords are matched.
 * The other two tests cover keywords that carry values, and values longer than their fields.
 */
#include "catalog/column_definition.h"

#include <gtest/gtest.h>

#include <vector>

namespace orx::catalog {
namespace {

struct Case {
    const char *text;
    char type, format;
    int32_t length, decimals, flags, pad;
    const char *formatMask;
    const char *className;
};

TEST(ColumnDefinition, KeywordsSetTheColumn) {
    // Keywords match without regard to case and by their first letters, and a later word can undo
    // an earlier one: NUM VARIABLE STRING still ends with type S. Unknown words, a bare KEY and
    // stray commas are passed over, so the last case still reads LEN=4.
    const std::vector<Case> cases = {
        {"", 'S', 'D', 0, 0, 0, 0, "", ""},
        {"LEN=10.2", 'S', 'D', 10, 2, 0, 0, "", ""},
        {"LEN=10", 'S', 'D', 10, 0, 0, 0, "", ""},
        {"length=7.", 'S', 'D', 7, 0, 0, 0, "", ""},
        {"NUM", 'N', 'D', 0, 0, 0, 0, "", ""},
        {"numeric", 'N', 'D', 0, 0, 0, 0, "", ""},
        {"NU LEN=3", 'S', 'D', 3, 0, 0, 0, "", ""}, // too short to be a keyword
        {"NUMERICAL", 'N', 'D', 0, 0, 0, 0, "", ""}, // four characters compared
        {"NUMBERS", 'S', 'D', 0, 0, 0, 0, "", ""},
        {"UNI", 'N', 'I', 0, 0, 0, 0, "", ""},
        {"UNSIGNED", 'U', 'F', 0, 0, 0, 0, "", ""},
        {"DEC", 'S', 'C', 0, 0, 0, 0, "", ""},
        {"DECIMAL", 'S', 'C', 0, 0, 0, 0, "", ""},
        {"DELI", 'S', 'Z', 0, 0, 0, 0, "", ""},
        {"NOS", 'S', 'P', 0, 0, 0, 0, "", ""},              // NOSTRIP comes before NOSHOW
        {"NOSH,HIDE", 'S', 'D', 0, 0, 0x09, 0, "", ""},
        {"BIN I86", 'S', '8', 0, 0, 0, 0, "", ""},
        {"CLASS=RIGHT", 'S', 'D', 0, 0, 0x10, 32, "", "RIGHT"},
        {"CLASS=right48", 'S', 'D', 0, 0, 0x10, 48, "", "RIGHT48"},
        {"CLASS=RIGHTMOST1", 'S', 'D', 0, 0, 0, 0, "", "RIGHTMOST1"}, // longer than 8: a class only
        {"FORMAT=\"a, \"\"B\"\" c\" FIXED", 'S', 'F', 0, 0, 0, 0, "a, \"B\" c", ""},
        {"FORMAT=abc", 'S', 'D', 0, 0, 0, 0, "ABC", ""},
        {"*RECTYPE RECTYPE=x", 'S', 'D', 0, 0, 0x06, 0, "", ""},
        {"QUILL*YEAR PADDED", 'R', 'L', 0, 0, 0, 0, "", ""},
        {"BNR SIGNED", 'B', 'G', 0, 0, 0, 0, "", ""},
        {"LOGICAL SUBSTRING", 'L', 'S', 0, 0, 0, 0, "", ""},
        {"NUM VARIABLE STRING", 'S', 'D', 0, 0, 0, 0, "", ""},
        {"WHATEVER=1 KEY ,, LEN=4", 'S', 'D', 4, 0, 0, 0, "", ""},
    };
    // Each case starts from a default ColumnEntry, so the empty text shows the defaults, type S
    // and format D.
    for (const Case &c : cases) {
        ColumnEntry column;
        ApplyColumnDefinition(c.text, column);
        EXPECT_EQ(c.type, column.type) << c.text;
        EXPECT_EQ(c.format, column.format) << c.text;
        EXPECT_EQ(c.length, column.length) << c.text;
        EXPECT_EQ(c.decimals, column.decimals) << c.text;
        EXPECT_EQ(c.flags, column.flags) << c.text;
        EXPECT_EQ(c.pad, column.pad) << c.text;
        EXPECT_STREQ(c.formatMask, column.formatMask) << c.text;
        EXPECT_STREQ(c.className, column.className) << c.text;
    }
}

TEST(ColumnDefinition, ValuedKeywords) {
    ColumnEntry column;
    // Quoted values keep their case and unquoted ones are uppercased. RECTYPE= sets flag 0x04, and
    // FIELD and OFFSET also set namesField and namesOffset.
    ApplyColumnDefinition("MUSTBE>\"Ab c\" RECTYPE=inv SAMEAS=other SEP=44 FIELD=3 OFFSET=12", column);
    EXPECT_STREQ("Ab c", column.mustBe);
    EXPECT_EQ('>', column.compare);
    EXPECT_STREQ("INV", column.recType);
    EXPECT_EQ(0x04, column.flags);
    EXPECT_STREQ("OTHER", column.sameAs);
    EXPECT_EQ(44, column.separator);
    EXPECT_EQ(3, column.field);
    EXPECT_EQ(12, column.offset);
    EXPECT_TRUE(column.namesField && column.namesOffset);
}

TEST(ColumnDefinition, LongValuesAreCutToTheirFields) {
    ColumnEntry column;
    ApplyColumnDefinition("FORMAT=" + std::string(300, 'x') + " MUSTBE=" + std::string(70, 'y') +
                              " CLASS=\"unclosed " + std::string(200, 'z'),
                          column);
    // A text field keeps 63 characters: the 300 x's become 63 uppercase X's, and the unclosed
    // quote still gives a class name of 63.
    EXPECT_EQ(std::string(63, 'X'), column.formatMask);
    EXPECT_EQ(std::string(63, 'Y'), column.mustBe);
    EXPECT_EQ(63u, std::strlen(column.className));
}

} // namespace
} // namespace orx::catalog
