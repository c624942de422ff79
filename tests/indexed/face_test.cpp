// The indexed files' face for the tools: new files are the bytes the format
// asks for, and a description tells the file as it stands, not as it was
// opened.
#include "helpers/indexed_file.h"
#include "helpers/temp_dir.h"

#include "core/errors.h"
#include "indexed/face.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>

namespace orx::test {
namespace {

// Each case creates a file from a plan, compares it byte for byte with an image built separately
// from a recipe, then opens it and checks that the description and the separator query report the
// same facts.
TEST(IndexedFace, NewFilesHoldTheHeaderTheyDescribe) {
    struct Case {
        const char *what;
        IndexedFilePlan plan;
        IndexedRecipe expected; // the same file built byte by byte
        int32_t separator;      // as the library reports it
    };
    // The separator column gives what the library reports: 0x8A for the default, the chosen byte
    // under flag 0x08, and -1 under flag 0x10. The last case pushes record length and limit to
    // 65535 and 32767.
    const Case cases[] = {
        {"default separator", {40, 0, IndexedSeparator::Default, 0, false}, {"[Orxind]", 40, 0, {}, 0, 0, {}}, 0x8A},
        {"own separator", {7, 0, IndexedSeparator::Byte, '|', false}, {"[Orxind]", 7, 0, {}, 0x08, '|', {}}, '|'},
        {"no separator", {1, 0, IndexedSeparator::None, 0, false}, {"[Orxind]", 1, 0, {}, 0x10, 0, {}}, -1},
        {"the other magic, a limit", {65535, 32767, IndexedSeparator::Default, 0, true},
         {"[Lemind]", 65535, 32767, {}, 0, 0, {}}, 0x8A},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const std::string path = dir.File("new.dat");
        ASSERT_EQ("", CreateIndexedFile(path, c.plan)) << c.what;
        EXPECT_EQ(IndexedImage(c.expected), FileContents(path)) << c.what;

        ORK_ENV env = ORK_AllocEnv();
        int32_t error = 0;
        const ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
        ASSERT_GT(h, 0) << c.what << ": error " << error;
        IndexedFacts facts;
        ASSERT_EQ(0, DescribeIndexedFile(h, facts)) << c.what;
        EXPECT_EQ(c.expected.magic, facts.magic) << c.what;
        EXPECT_EQ(c.plan.recordLength, facts.recordLength) << c.what;
        EXPECT_EQ(c.plan.recordLimit, facts.recordLimit) << c.what;
        EXPECT_EQ(0u, facts.recordCount) << c.what;
        EXPECT_EQ(c.expected.flags, facts.flags) << c.what;
        EXPECT_EQ(c.separator, facts.separator) << c.what;
        EXPECT_EQ(c.separator, ORGetEnvMode(h, ORK_QUERY_SEPARATOR)) << c.what;
        // A new file holds only its 512-byte header.
        EXPECT_EQ(512, facts.fileSize) << c.what;
        ORK_DeAllocEnv(env);
    }
}

// Both plans must be refused before anything is written: a record length of zero, and a limit one
// record past IndexedAddressableRecords for 1000-byte records.
TEST(IndexedFace, RefusesDescriptionsNoFileCanHave) {
    const IndexedFilePlan plans[] = {
        {0, 0, IndexedSeparator::Default, 0, false},
        // One record more than fits below 2 GiB.
        {1000, static_cast<uint32_t>(IndexedAddressableRecords(1000) + 1), IndexedSeparator::Default, 0, false},
    };
    TempDir dir;
    for (const IndexedFilePlan &plan : plans) {
        const std::string path = dir.File("refused.dat");
        EXPECT_NE("", CreateIndexedFile(path, plan)) << plan.recordLength;
        // FileContents gives "" for a file that cannot be read, so this holds when no file was
        // created or it is empty.
        EXPECT_EQ("", FileContents(path)) << "nothing written for " << plan.recordLength;
    }
}

class IndexedDescription : public ::testing::Test {
  protected:
    void TearDown() override { ORK_DeAllocEnv(env); }

    // Writes the image as i.dat and opens it in the fixture's environment; path keeps the name for
    // opens from other environments and for rewrites.
    ORK_HANDLE Open(const std::string &image) {
        path = dir.Write("i.dat", image);
        int32_t error = 0;
        const ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
        EXPECT_GT(h, 0) << "error " << error;
        return h;
    }

    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    std::string path;
};

TEST_F(IndexedDescription, CountsWhatTheFileHoldsAgainstItsHeader) {
    struct Case {
        const char *what;
        uint32_t count;
        int records;
        std::string extra; // bytes after the last whole record
        int64_t held;
        int64_t countedEnd;
    };
    // In "cut short", the header counts three 10-byte records, but the file holds two records and
    // three stray bytes: its size is 512 + 20 + 3 = 535, recordsHeld counts only whole records
    // (2), and countedEnd follows the header, 512 + 30 = 542. In "bytes beyond the count", the
    // header counts one record while two lie on disk, so held is 2 and countedEnd is 522.
    const Case cases[] = {
        {"as counted", 3, 3, "", 3, 512 + 3 * 10},
        {"cut short: two of three", 3, 2, "abc", 2, 512 + 3 * 10},
        {"bytes beyond the count", 1, 2, "", 2, 512 + 10},
    };
    for (const Case &c : cases) {
        IndexedRecipe recipe;
        recipe.recordLength = 10;
        recipe.recordCount = c.count;
        recipe.records.assign(static_cast<size_t>(c.records), "record");
        const ORK_HANDLE h = Open(IndexedImage(recipe) + c.extra);
        IndexedFacts facts;
        ASSERT_EQ(0, DescribeIndexedFile(h, facts)) << c.what;
        EXPECT_EQ(c.count, facts.recordCount) << c.what;
        EXPECT_EQ(static_cast<int64_t>(512 + c.records * 10 + c.extra.size()), facts.fileSize) << c.what;
        EXPECT_EQ(c.held, facts.recordsHeld) << c.what;
        EXPECT_EQ(c.countedEnd, facts.countedEnd) << c.what;
        ORK_close(h);
    }
}

// The writer in another environment appends with key "1", which equals the count of one; the
// description made afterwards reports 2, so the header is read again rather than taken from the
// open.
TEST_F(IndexedDescription, SeesRecordsOthersAppendedSinceTheOpen) {
    IndexedRecipe recipe;
    recipe.records = {"first"};
    const ORK_HANDLE reader = Open(IndexedImage(recipe));
    ORK_ENV other = ORK_AllocEnv();
    const ORK_HANDLE writer = ORK_OpenExt(other, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(writer, 0);
    ASSERT_EQ(0, ORK_write(writer, "second", 6, "1", 1)) << ORK_geterrno(writer);
    IndexedFacts facts;
    ASSERT_EQ(0, DescribeIndexedFile(reader, facts));
    EXPECT_EQ(2u, facts.recordCount);
    ORK_DeAllocEnv(other);
}

TEST_F(IndexedDescription, ReportsAHeaderThatNoLongerFitsTheOpenFile) {
    IndexedRecipe recipe;
    recipe.records = {"first"};
    const ORK_HANDLE h = Open(IndexedImage(recipe));
    // The file is rewritten under the same name with another record length while h stays open; the
    // mismatch is returned and also left as the handle's error number.
    recipe.recordLength = 32; // rewritten underneath the open handle
    dir.Write("i.dat", IndexedImage(recipe));
    IndexedFacts facts;
    EXPECT_EQ(kErrIndexedHeader, DescribeIndexedFile(h, facts));
    EXPECT_EQ(kErrIndexedHeader, ORK_geterrno(h));
}

} // namespace
} // namespace orx::test
