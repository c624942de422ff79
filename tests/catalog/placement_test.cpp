// Where the columns of each dictionary source land: the expected field
// numbers, offsets, letters, lengths and flags written out per source.
#include "catalog/column_definition.h"
#include "catalog/embedded_dictionary.h"
#include "catalog/placement.h"
#include "helpers/sample_dictionary.h"

#include <gtest/gtest.h>

#include <vector>

namespace orx::catalog {
namespace {

// Expected placement of one column, compared field by field with a ColumnEntry.
struct Placed {
    const char *name;
    int32_t field, offset;
    char type, format;
    int32_t length, decimals, flags;
};

// Fails at once on a count mismatch, then reports every differing field tagged with the column
// name.
void ExpectPlaced(const std::vector<Placed> &expected, const std::vector<ColumnEntry> &columns) {
    ASSERT_EQ(expected.size(), columns.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const Placed &e = expected[i];
        const ColumnEntry &c = columns[i];
        EXPECT_STREQ(e.name, c.name);
        EXPECT_EQ(e.field, c.field) << e.name;
        EXPECT_EQ(e.offset, c.offset) << e.name;
        EXPECT_EQ(e.type, c.type) << e.name;
        EXPECT_EQ(e.format, c.format) << e.name;
        EXPECT_EQ(e.length, c.length) << e.name;
        EXPECT_EQ(e.decimals, c.decimals) << e.name;
        EXPECT_EQ(e.flags, c.flags) << e.name;
    }
}

// Builds columns from name and definition-text pairs. Each name is copied through CopyCut and each
// text is applied with ApplyColumnDefinition.
std::vector<ColumnEntry> Defined(const std::vector<std::pair<const char *, const char *>> &section) {
    std::vector<ColumnEntry> columns;
    for (const auto &[name, text] : section) {
        ColumnEntry column;
        CopyCut(column.name, name);
        ApplyColumnDefinition(text, column);
        columns.push_back(column);
    }
    return columns;
}

// A format-code-2 layout whose only key has one segment of areaLength bytes in the given field,
// with primaryKeyLength set to the same length.
FileLayout KeyedLayout(int32_t areaLength, int field) {
    FileLayout layout;
    layout.formatCode = 2;
    layout.primaryKeyLength = areaLength;
    KeyLayout key;
    key.segments.push_back({static_cast<uint8_t>(areaLength), 0, 0, field, 0});
    layout.keys = {key};
    return layout;
}

TEST(ColumnPlacement, IniSectionOfAKeyedFile) {
    std::vector<ColumnEntry> columns = Defined({
        {"REGION", "LEN=2"},
        {"CODE", "NUM LEN=6"}, // the key part ends at the area's 8 bytes
        {"NAME", "LEN=30"},
        {"PRICE", "NUM FIXED LEN=7.2"},
        {"UNIT", "SUBSTRING LEN=3"},
        {"REMARK", "PADDED LEN=20"},
        {"STOCK", "FIELD=5 DECIMAL LEN=4"},
        {"SHELF", "LEN=2 FIXED"},
        {"BIN", "OFFSET=10 FIXED LEN=2 HIDE"},
        {"NOTE", "LEN=8"},
        {"ODD", "I86 LEN=4"}, // neither separated nor fixed: placed, moves nothing
        {"LAST", "DELIMITED LEN=1"},
    });
    const FileLayout layout = KeyedLayout(8, 0xFF);
    // REGION and CODE together fill the 8-byte key area, so the first two columns are key columns.
    const size_t keys = LeadingKeyColumns(columns, layout);
    EXPECT_EQ(2u, keys);
    // Key columns go to field 0 in order, and NAME takes field 1. PRICE opens field 2, where UNIT
    // and REMARK follow at 7 and 10. FIELD=5 moves STOCK, OFFSET=10 places BIN and HIDE gives it
    // flag 1, NOTE follows at 12, and ODD and LAST both start field 6.
    PlaceColumns(columns, keys, false);
    // The words map to letters: NUM to N, FIXED to F, SUBSTRING to S, PADDED to L, DECIMAL to C,
    // I86 to 8, DELIMITED to Z, and none to D. LEN=7.2 gives length 7 with 2 decimals.
    ExpectPlaced({{"REGION", 0, 0, 'S', 'D', 2, 0, 0},
                  {"CODE", 0, 2, 'N', 'D', 6, 0, 0},
                  {"NAME", 1, 0, 'S', 'D', 30, 0, 0},
                  {"PRICE", 2, 0, 'N', 'F', 7, 2, 0},
                  {"UNIT", 2, 7, 'S', 'S', 3, 0, 0},
                  {"REMARK", 2, 10, 'S', 'L', 20, 0, 0},
                  {"STOCK", 5, 0, 'S', 'C', 4, 0, 0},
                  {"SHELF", 5, 4, 'S', 'F', 2, 0, 0},
                  {"BIN", 5, 10, 'S', 'F', 2, 0, 1},
                  {"NOTE", 5, 12, 'S', 'D', 8, 0, 0},
                  {"ODD", 6, 0, 'S', '8', 4, 0, 0},
                  {"LAST", 6, 0, 'S', 'Z', 1, 0, 0}},
                 columns);
}

// Leading key columns are counted only when key 0 lies in field 0xFF. A format-1 layout counts
// one, and a column with its own FIELD= is not counted.
TEST(ColumnPlacement, KeyColumnsNeedKeyZeroInTheKeyArea) {
    const std::vector<ColumnEntry> columns = Defined({{"A", "LEN=4"}, {"B", "LEN=4"}});
    EXPECT_EQ(0u, LeadingKeyColumns(columns, KeyedLayout(8, 1))); // key 0 over a data field
    FileLayout indexed;
    indexed.formatCode = 1;
    EXPECT_EQ(1u, LeadingKeyColumns(columns, indexed));
    EXPECT_EQ(0u, LeadingKeyColumns(Defined({{"A", "FIELD=1 LEN=4"}}), KeyedLayout(8, 0xFF)));
}

TEST(ColumnPlacement, EmbeddedRecords) {
    // Items from 0 after the column mark: name, -, type, length, text of 11,
    // format, ..., class (12), flags (13).
    struct Record {
        std::vector<std::string> items;
        bool column;
    };
    const std::vector<Record> records = {
        {test::ColumnItems("ID", "N", "4", "F"), true},
        {test::ColumnItems("SUB", "S", "3", "S"), true},
        {test::ColumnItems("NAME", "S", "20.0", "D", "", "HN"), true},
        {test::ColumnItems("PRICE", "N", "9.3", "Zoned"), true},
        {test::ColumnItems("PACKED", "N", "4", "P"), true},
        {test::ColumnItems("ODD", "S", "2", "X"), true},
        {test::ColumnItems("CODE", "S", "2", "C", "Money"), true},
        {{"ab", "NOTCOL"}, false},                          // a short first item
        {{std::string("\0\0\xBA", 3), "NOTCOL"}, false},    // another mark
    };
    std::vector<ColumnEntry> columns;
    for (const Record &record : records) {
        std::string bytes;
        for (const std::string &item : record.items)
            bytes += static_cast<char>(item.size()) + item;
        ColumnEntry column;
        // ReadColumnRecord returns whether the bytes form a column record; only column records are
        // kept.
        EXPECT_EQ(record.column, ReadColumnRecord(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), column));
        if (record.column)
            columns.push_back(column);
    }
    EXPECT_STREQ("Zoned", columns[3].className); // a format other than F, P, S is kept as the class
    EXPECT_STREQ("", columns[4].className);
    EXPECT_STREQ("Money", columns[6].className);
    // With two key columns and the embedded flag set, ODD with format X drops out of the placed
    // list. NAME's flag item "HN" gives flags 0x09, and PRICE's 9.3 gives length 9 with 3
    // decimals.
    PlaceColumns(columns, 2, true);
    ExpectPlaced({{"ID", 0, 0, 'N', 'F', 4, 0, 0},
                  {"SUB", 0, 4, 'S', 'S', 3, 0, 0},
                  {"NAME", 1, 0, 'S', 'D', 20, 0, 0x09},
                  {"PRICE", 2, 0, 'N', 'Z', 9, 3, 0},
                  {"PACKED", 3, 0, 'N', 'P', 4, 0, 0},
                  {"CODE", 3, 4, 'S', 'C', 2, 0, 0}},
                 columns);
}

TEST(ColumnPlacement, EmbeddedItemsWithTwoByteLengthsAndCutRecords) {
    const std::string longName(300, 'n');
    // The bytes 0x81 then 44 read as a two-byte length of 1 * 256 + 44 = 300. After the name come
    // an empty item, type N, and length 5.1.
    std::string bytes = std::string("\x03\0\0\xB9", 4) + static_cast<char>(0x80 + 1) + static_cast<char>(300 - 256) +
                        longName + std::string("\x00\x01N\x03" "5.1", 7);
    ColumnEntry column;
    ASSERT_TRUE(ReadColumnRecord(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), column));
    // The 300-byte name is cut to 63 characters.
    EXPECT_EQ(std::string(63, 'n'), column.name);
    EXPECT_EQ('N', column.type);
    EXPECT_EQ(5, column.length);
    EXPECT_EQ(1, column.decimals);
    // An item longer than what is left ends the record; so does a lone
    // first byte of a two-byte length.
    for (const std::string &cut : {std::string("\x03\0\0\xB9\x09" "ab", 7), std::string("\x03\0\0\xB9\x81", 5)}) {
        // Both cut records are still read as column records, only with an empty name.
        ASSERT_TRUE(ReadColumnRecord(reinterpret_cast<const uint8_t *>(cut.data()), cut.size(), column));
        EXPECT_STREQ("", column.name);
    }
}

} // namespace
} // namespace orx::catalog
