// The project's views runtime end to end: view definitions over a format-1
// file, read through the library as a caller reads any file. This program
// uses the shared library, which the runtime uses too.
#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orx::test {
namespace {

// Three view definitions, each a section named by the text before '@' in an open name. A column is
// NAME:field, and the columns come back in that order. filter keeps records whose numbered field
// equals the text: field 2, the city in the customers view, must equal London. companies and users
// restrict who may open the view, as the third test shows.
const char kDefinitions[] =
    "; customers, as views\n"
    "[customers]\n"
    "source  = customers.dat\n"
    "columns = NO:0, NAME:1, CITY:2\n"
    "\n"
    "[london]\n"
    "source    = customers.dat\n"
    "columns   = NAME:1, BALANCE:3\n"
    "filter    = 2 = London\n"
    "companies = ACME\n"
    "users     = jo\n"
    "\n"
    "[reds]\n"
    "source  = altkeys.dat   ; format 2, read by its second key (the names)\n"
    "key     = 2\n"
    "columns = NAME:1, ID:0\n"
    "filter  = 2 = RED\n";

// The byte between columns in every record read through a view, as the expected records show.
const std::string kSep = "\x8A";

class ViewsRuntimeTest : public ::testing::Test {
  protected:
    // Each test gets fresh copies of the two data files and the definitions, all in one temporary
    // directory. The environment's text mode 6 is pointed at that directory, which is where the
    // views and their sources are found.
    void SetUp() override {
        dir_.Write("customers.dat", FileContents(std::string(ORXIO_SAMPLES_DIR) + "/dictionary/customers.dat"));
        dir_.Write("altkeys.dat", FileContents(TestDataDir() + "/fixtures/format2/altkeys.dat"));
        dir_.Write("views.ini", kDefinitions);
        // One environment per test, released in TearDown.
        env_ = ORK_AllocEnv();
        ORSetEnvMode(env_, ORK_ENV_TEXT_6, reinterpret_cast<intptr_t>(dir_.path().c_str()));
#ifndef _WIN32
        // On Windows the runtime lies beside this program, where the system
        // looks first.
        ORSetEnvMode(env_, ORK_ENV_TEXT_8, reinterpret_cast<intptr_t>(ORX_VIEWS_RUNTIME_DIR));
#endif
    }
    void TearDown() override { ORK_DeAllocEnv(env_); }

    // Opens with no password and flags 0. A failed open returns -1, and the error code goes to
    // error when one is asked for.
    ORK_HANDLE Open(const std::string &name, int32_t *error = nullptr) {
        int32_t slot = 0;
        const ORK_HANDLE h = ORK_OpenExt(env_, name.c_str(), nullptr, 0, 0, &slot);
        if (error)
            *error = slot;
        return h;
    }

    // Reads from the handle's current position onward, so after a seek only the later records come
    // back. The EXPECT makes sure the loop stopped at end of file, not at some other error that
    // would silently shorten the list.
    static std::vector<std::string> ReadAll(ORK_HANDLE h) {
        std::vector<std::string> records;
        char buffer[256];
        for (int32_t got; (got = ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) > 0;)
            records.emplace_back(buffer, static_cast<size_t>(got));
        EXPECT_EQ(ORK_geterrno(h), ORK_ERR_END_OF_FILE);
        return records;
    }

    TempDir dir_;
    ORK_ENV env_ = 0;
};

// The customers section has no companies or users lines, so ACME/jo opens it without restriction.
TEST_F(ViewsRuntimeTest, ViewGivesItsColumnsInKeyOrderAndRestrictionsNarrowThem) {
    const ORK_HANDLE h = Open("customers@ACME/jo");
    ASSERT_GT(h, 0);
    EXPECT_EQ(ReadAll(h), (std::vector<std::string>{"000007" + kSep + "Blaise Pascal" + kSep + "Clermont",
                                                    "000042" + kSep + "Ada Lovelace" + kSep + "London",
                                                    "000100" + kSep + "Grace Hopper" + kSep + "New York"}));

    // A seek finds the record by key, and the reads go on after it.
    ASSERT_EQ(ORK_seek(h, "000042", 6, 1), 0);
    // Key 1 of the current record comes back as 6 bytes, with no terminator counted.
    char key[16] = {};
    EXPECT_EQ(ORK_GetKey(h, key, sizeof key, 1), 6);
    EXPECT_STREQ(key, "000042");
    // After the seek to 000042, the next read gives 000100 and not 000042 again.
    EXPECT_EQ(ReadAll(h), (std::vector<std::string>{"000100" + kSep + "Grace Hopper" + kSep + "New York"}));

    // The city column, compared by the runtime.
    const char packet[] = {0, 1, 0, 3, 0, 0, 0, 0, 0, 1, 0, 0, 0, 6, 'L', 'o', 'n', 'd', 'o', 'n', 0, 0, 0, 1};
    // Zeroed so that a short read cannot leave bytes from the earlier reads in place.
    char buffer[256] = {};
    int32_t keyLength = 0;
    // The handle is already at end of file here, yet the restricted read returns Ada Lovelace, so
    // it starts over from the first record rather than going on from the current one.
    const int32_t got = ORK_read_FIRST(h, buffer, sizeof buffer, ORK_READ_NEXT, key, &keyLength, "", 0, packet,
                                       sizeof packet);
    ASSERT_GT(got, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(got)), "000042" + kSep + "Ada Lovelace" + kSep + "London");
    // No second record matches London, so applying the same restriction with READ_NEXT returns -4
    // instead of a record length.
    EXPECT_EQ(ORK_RestrictedRead(h, buffer, sizeof buffer, ORK_READ_NEXT, key, &keyLength, "", 0, ORK_RESTRICT_APPLY),
              -4);
    EXPECT_EQ(ORK_close(h), 0);
}

// key = 2 makes the view read altkeys.dat by its second key. The records therefore come in name
// order (brown, smith, white), with NAME before ID as the columns line asks.
TEST_F(ViewsRuntimeTest, ViewOverAFormat2FileReadsByTheKeyItNames) {
    const ORK_HANDLE h = Open("reds@ACME/jo");
    ASSERT_GT(h, 0);
    EXPECT_EQ(ReadAll(h), (std::vector<std::string>{"brown" + kSep + "E0003", "smith" + kSep + "E0001",
                                                    "white" + kSep + "E0005"}));
    ORK_close(h);
}

// The wrong user, the wrong company and an unknown view all give -1 with the same CANT_OPEN code,
// so the code does not tell the causes apart.
TEST_F(ViewsRuntimeTest, DefinitionChoosesWhoMayOpenAndWhichRecordsShow) {
    int32_t error = 0;
    EXPECT_EQ(Open("london@ACME/al", &error), -1);
    EXPECT_EQ(error, ORK_ERR_CANT_OPEN);
    EXPECT_EQ(Open("london@OTHER/jo", &error), -1);
    EXPECT_EQ(error, ORK_ERR_CANT_OPEN);
    EXPECT_EQ(Open("nosuchview@ACME/jo", &error), -1);
    EXPECT_EQ(error, ORK_ERR_CANT_OPEN);
    const ORK_HANDLE h = Open("london@ACME/jo");
    ASSERT_GT(h, 0);
    // Only the London customer passes the filter, shown with the london view's two columns, NAME
    // and BALANCE.
    EXPECT_EQ(ReadAll(h), (std::vector<std::string>{"Ada Lovelace" + kSep + "1234567"}));
    ORK_close(h);
}

// The dictionary's Tables section maps CUSTOMERS to the view's open name, so the catalog reads the
// view's columns. Their reported field numbers are 1, 2, 3, not the 0, 1, 2 the definition gives.
TEST_F(ViewsRuntimeTest, CatalogListsTheViewsColumns) {
    dir_.Write("dict.ini", "[*Tables*]\nCUSTOMERS=customers@ACME/jo\n");
    ORK_CATALOG area = ORRequestHandle(env_);
    int32_t count = 0;
    ASSERT_EQ(ORGetColumns(area, dir_.File("dict.ini").c_str(), "", "CUSTOMERS", "", &count), 1);
    std::vector<std::string> names;
    std::vector<int32_t> fields;
    OR_COLUMN_INFO column{};
    // The cap of 10 ends the loop even if fetching never reports the end.
    while (ORFetchColumn(area, &column) == 1 && names.size() < 10) {
        names.push_back(column.name);
        fields.push_back(column.field);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"NO", "NAME", "CITY"}));
    EXPECT_EQ(fields, (std::vector<int32_t>{1, 2, 3}));
}

// views.ini is rewritten before each open and each open reads the new text. Every malformed
// definition, as well as a source that does not exist, ends in -1 with CANT_OPEN. The last case
// uses '~', which filter does not accept.
TEST_F(ViewsRuntimeTest, BadDefinitionFilesRefuseTheOpen) {
    const char *files[] = {
        "[customers]\nsource = customers.dat\n",                          // no columns
        "[customers]\nsource = customers.dat\ncolumns = NO\n",            // a column without its field
        "[customers]\nsource = customers.dat\ncolumns = NO:0\ncolour = red\n", // unknown setting
        "source = customers.dat\n",                                       // outside a section
        "[customers\nsource = customers.dat\ncolumns = NO:0\n",           // section not closed
        "[customers]\nsource = missing.dat\ncolumns = NO:0\n",            // no such source
        "[customers]\nsource = customers.dat\ncolumns = NO:0\nfilter = 2 ~ x\n",
    };
    for (const char *text : files) {
        dir_.Write("views.ini", text);
        int32_t error = 0;
        EXPECT_EQ(Open("customers@ACME/jo", &error), -1) << text;
        EXPECT_EQ(error, ORK_ERR_CANT_OPEN) << text;
    }
}

} // namespace
} // namespace orx::test
