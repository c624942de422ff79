// The catalog functions over the sample dictionary set, made in each test's
// own folder.
#include "helpers/sample_dictionary.h"
#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace orx::test {
namespace {

class Catalog : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ("", WriteSampleDictionary(dir.path()));
        env = ORK_AllocEnv();
        area = ORRequestHandle(env);
        ASSERT_NE(0, area);
    }
    void TearDown() override { ORK_DeAllocEnv(env); }

    std::string Path(const std::string &name) const { return dir.File(name); }

    std::vector<std::string> TableNames() {
        std::vector<std::string> names;
        OR_TABLE_INFO table{};
        while (ORFetchTable(area, &table))
            names.push_back(table.name);
        return names;
    }

    std::vector<OR_COLUMN_INFO> Columns() {
        std::vector<OR_COLUMN_INFO> columns;
        OR_COLUMN_INFO column{};
        while (ORFetchColumn(area, &column))
            columns.push_back(column);
        return columns;
    }

    TempDir dir;
    ORK_ENV env = 0;
    ORK_CATALOG area = 0;
};

TEST_F(Catalog, OneWorkAreaPerEnvironmentKeptInModeNine) {
    EXPECT_EQ(area, ORRequestHandle(env));
    EXPECT_EQ(area, ORGetEnvMode(env, ORK_ENV_CATALOG));
    const ORK_ENV other = ORK_AllocEnv();
    const ORK_CATALOG second = ORRequestHandle(other);
    EXPECT_NE(area, second);
    EXPECT_EQ(0, ORFreeHandle(second));
    EXPECT_EQ(0, ORGetEnvMode(other, ORK_ENV_CATALOG));
    EXPECT_EQ(0, ORGetTables(second, Path("sales.ini").c_str(), "", "", 0, nullptr)); // freed: refused
    EXPECT_EQ(0, ORFreeHandle(0));
    EXPECT_EQ(0, ORRequestHandle(0));
    ORK_DeAllocEnv(other); // its work area (none now) goes with it
}

TEST_F(Catalog, IniTablesAndFetchingRoundTheList) {
    int32_t count = -1;
    ASSERT_EQ(1, ORGetTables(area, Path("sales.ini").c_str(), "", "", 0, &count));
    EXPECT_EQ(2, count);
    OR_TABLE_INFO table{};
    ASSERT_EQ(1, ORFetchTable(area, &table));
    EXPECT_STREQ("CUSTOMERS", table.name);
    EXPECT_EQ(Path("customers.dat"), table.fileSpec);
    ASSERT_EQ(1, ORFetchTable(area, &table));
    EXPECT_STREQ("ORDERS", table.name);
    EXPECT_EQ(0, ORFetchTable(area, &table)); // after the last
    ASSERT_EQ(1, ORFetchTable(area, &table)); // and then the first again
    EXPECT_STREQ("CUSTOMERS", table.name);
    // A new list starts its fetches at its own beginning.
    ASSERT_EQ(1, ORGetTables(area, Path("sales.ini").c_str(), "", "", 0, &count));
    EXPECT_EQ((std::vector<std::string>{"CUSTOMERS", "ORDERS"}), TableNames());
}

TEST_F(Catalog, IniColumnsFromBothIniFiles) {
    int32_t count = 0;
    ASSERT_EQ(1, ORGetColumns(area, Path("sales.ini").c_str(), "", "ORDERS", "", &count));
    ASSERT_EQ(5, count);
    const std::vector<OR_COLUMN_INFO> columns = Columns();
    ASSERT_EQ(5u, columns.size());
    EXPECT_STREQ("ORDERNO", columns[0].name);
    EXPECT_EQ(0, columns[0].field);
    EXPECT_STREQ("AMOUNT", columns[3].name);
    EXPECT_EQ(1, columns[3].field);
    EXPECT_EQ(14, columns[3].offset);
    EXPECT_EQ(2, columns[3].decimals);
    EXPECT_EQ('F', columns[3].format);
    EXPECT_STREQ("Free text, as typed", columns[4].formatMask);
    EXPECT_EQ(23, columns[4].offset);
    // Without a source the table list already built is used.
    ASSERT_EQ(1, ORGetColumns(area, "", "", "customers", nullptr, &count));
    EXPECT_EQ(4, count);
    EXPECT_STREQ("CUSTNO", Columns()[0].name);
}

TEST_F(Catalog, DictionaryFileTablesAndEmbeddedColumns) {
    int32_t count = 0;
    ASSERT_EQ(1, ORGetTables(area, Path("orvalle.ddf").c_str(), "", "", 0, &count));
    EXPECT_EQ(1, count); // the header record and the remark are passed over
    OR_TABLE_INFO table{};
    ASSERT_EQ(1, ORFetchTable(area, &table));
    EXPECT_STREQ("PARTS", table.name);
    EXPECT_EQ(Path("parts.dat"), table.fileSpec);
    EXPECT_STREQ("Parts in stock", table.text4);
    EXPECT_STREQ("Stock", table.text7);
    EXPECT_STREQ("PRT", table.text8);
    EXPECT_STREQ("Kept by the stores", table.text12);
    EXPECT_EQ('|', table.separator);

    ASSERT_EQ(1, ORGetColumns(area, Path("orvalle.ddf").c_str(), "", "PARTS", nullptr, &count));
    EXPECT_EQ(4, count); // REORDER (format X) is passed over
    const std::vector<OR_COLUMN_INFO> columns = Columns();
    ASSERT_EQ(4u, columns.size());
    const char *names[] = {"PARTNO", "DESCRIPTION", "PRICE", "QUANTITY"};
    const int32_t fields[] = {0, 1, 2, 3};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_STREQ(names[i], columns[i].name);
        EXPECT_EQ(fields[i], columns[i].field);
    }
    EXPECT_EQ(OR_COLUMN_HIDE, columns[3].flags);
}

TEST_F(Catalog, BadSourcesGiveZero) {
    int32_t count = -1;
    EXPECT_EQ(0, ORGetTables(area, Path("customers.dat").c_str(), "", "", 0, &count)); // another kind
    EXPECT_EQ(0, count);
    EXPECT_EQ(0, ORGetTables(area, Path("missing.ini").c_str(), "", "", 0, &count));
    EXPECT_EQ(0, ORGetTables(area, Path("missing/orvalle.ddf").c_str(), "", "", 0, &count));
    EXPECT_EQ(0, ORGetTables(area, "[rmt:host;20222]c:\\dict\\sales.ini", "", "", 0, &count));
    EXPECT_EQ(0, ORGetTables(area, nullptr, "", "", 0, &count));
    EXPECT_EQ(0, ORGetColumns(area, Path("sales.ini").c_str(), "", "NOSUCH", "", &count));
    EXPECT_EQ(0, ORGetColumns(area, Path("sales.ini").c_str(), "", "ORDERS", "gone.dat", &count));
    // customers.dat carries no dictionary records of its own.
    EXPECT_EQ(0, ORGetColumns(area, Path("orvalle.ddf").c_str(), "", "PARTS", Path("customers.dat").c_str(), &count));

    // A dictionary file of another type (an INI file named so) is refused,
    // and so is an empty tables section.
    dir.Write("text_orvalle.ddf", "[*Tables*]\nA=b\n");
    dir.Write("empty.ini", "[*Tables*]\n[A]\nX=LEN=1\n");
    EXPECT_EQ(0, ORGetTables(area, dir.File("text_orvalle.ddf").c_str(), "", "", 0, &count));
    EXPECT_EQ(0, ORGetTables(area, dir.File("empty.ini").c_str(), "", "", 0, &count));
    EXPECT_EQ((std::vector<std::string>{}), TableNames());
}

TEST_F(Catalog, ListsAtTheirLimitsKeepWhatFits) {
    // 65504 characters of names: 1000 names of 64 characters fit, the list
    // of 1100 does not and keeps the tables read before the end.
    std::string ini = "[*Tables*]\n";
    for (int i = 0; i < 1100; ++i)
        ini += std::string(60, 'T') + std::to_string(1000 + i) + "=" + std::string(200, 'f') + ".dat\n";
    ini += "[" + std::string(100, 'C') + "]\n";
    for (int i = 0; i < 100; ++i)
        ini += std::string(40, 'c') + std::to_string(100 + i) + "=LEN=1\n";
    const std::string path = dir.Write("big.ini", ini);
    int32_t count = 0;
    EXPECT_EQ(0, ORGetTables(area, path.c_str(), "", "", 0, &count));
    EXPECT_EQ(1007, count); // whole names of 64 characters and their NULs within 65504
    OR_TABLE_INFO table;
    std::memset(&table, 0x55, sizeof table);
    ASSERT_EQ(1, ORFetchTable(area, &table));
    EXPECT_EQ(63u, std::strlen(table.name)); // cut to the field
    EXPECT_EQ(120u, std::strlen(table.fileSpec));
}

TEST_F(Catalog, ColumnListLimit) {
    std::string ini = "[*Tables*]\nT=customers.dat\n[T]\n";
    for (int i = 0; i < 100; ++i) // 100 names of 44 characters: 4500 with their NULs
        ini += std::string(41, 'c') + std::to_string(100 + i) + "=LEN=1\n";
    const std::string path = dir.Write("wide.ini", ini);
    int32_t count = 0;
    EXPECT_EQ(0, ORGetColumns(area, path.c_str(), "", "T", "", &count));
    // 91 names of 44 characters and their NULs fill 4096 with the last NUL;
    // the name where the list was cut may be cut itself and is left out.
    EXPECT_EQ(90, count);
}

TEST_F(Catalog, WorkAreaGoesWithItsEnvironment) {
    ASSERT_EQ(1, ORGetColumns(area, Path("sales.ini").c_str(), "", "ORDERS", "", nullptr));
    ORK_DeAllocEnv(env); // the sanitizers' leak check sees the lists freed
    EXPECT_EQ(0, ORFetchColumn(area, nullptr));
    OR_COLUMN_INFO column{};
    EXPECT_EQ(0, ORFetchColumn(area, &column));
    env = ORK_AllocEnv();
}

} // namespace
} // namespace orx::test

namespace orx::test {
namespace {

// The README and the demo use the committed copy: it must be what the
// maker writes now.
TEST(SampleDictionary, CommittedCopyIsWhatTheMakerWrites) {
    TempDir dir;
    ASSERT_EQ("", WriteSampleDictionary(dir.path()));
    for (const std::string &name : SampleDictionaryFiles())
        EXPECT_EQ(FileContents(dir.File(name)), FileContents(std::string(ORXIO_SAMPLES_DIR) + "/dictionary/" + name))
            << name << ": run make_sample_dictionary samples/dictionary";
}

} // namespace
} // namespace orx::test
