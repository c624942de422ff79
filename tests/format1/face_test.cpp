// The format-1 face for the tools: a description makes the same file again,
// tells the file as it stands now and leaves no lock behind; the faces refuse
// handles of files they do not serve.
#include "helpers/indexed_file.h"
#include "helpers/temp_dir.h"

#include "format1/face.h"
#include "indexed/face.h"

#include <orxio/orxio.h>

#include <string>
#include <tuple>
#include <gtest/gtest.h>

namespace orx::test {
namespace {

// Packs every segment field, including pad, so a whole segment compares in one EXPECT_EQ with a
// printable difference.
auto Fields(const f1::SegmentPlan &s) {
    return std::make_tuple(s.key, s.field, s.offset, s.length, s.descending, s.flags, s.pad);
}

// The block model is always compressed and uses block size code 3, which the describe test checks
// as (3 + 1) × 1024 = 4096 bytes. The slot model uses code 0. The single segment covers the whole
// key 0 value.
f1::FilePlan Keyed(bool blockModel, int primaryKeyLength, int maxDataLength) {
    f1::FilePlan plan;
    plan.blockModel = blockModel;
    plan.compressed = blockModel;
    plan.blockSizeCode = blockModel ? 3 : 0;
    plan.maxDataLength = maxDataLength;
    plan.primaryKeyLength = primaryKeyLength;
    plan.segments = {{0, 0xFF, 0, primaryKeyLength}};
    return plan;
}

// Two environments let one test hold a reader and a writer on the same file without sharing
// environment settings.
class Format1Face : public ::testing::Test {
  protected:
    void TearDown() override {
        ORK_DeAllocEnv(env);
        ORK_DeAllocEnv(otherEnv);
    }

    // EXPECT rather than ASSERT: a failed open is recorded and the bad handle is still returned to
    // the caller.
    ORK_HANDLE Open(const std::string &file, ORK_ENV in, int32_t flags = 0) {
        int32_t error = 0;
        const ORK_HANDLE h = ORK_OpenExt(in, file.c_str(), nullptr, 0, flags, &error);
        EXPECT_GT(h, 0) << file << ": error " << error;
        return h;
    }

    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    ORK_ENV otherEnv = ORK_AllocEnv();
};

TEST_F(Format1Face, DescriptionMakesTheSameFileAgain) {
    f1::FilePlan attributes = Keyed(false, 12, 200);
    attributes.recordLimit = 5000;
    attributes.separator = ';';
    attributes.identity[3] = '7';
    attributes.segments.push_back({1, 2, 3, 9, true, 0x0001 | 0x0002, 0x20});
    attributes.segments.push_back({1, 0xFF, 0, 4});
    attributes.segments.push_back({2, 1, 0, 6, false, 0x0800});
    f1::FilePlan blocks = Keyed(true, 8, 300);
    blocks.fillPercent = 25;
    blocks.moreOptions2 = 0x08; // reads take the header lock
    f1::FilePlan manyKeys = Keyed(true, 8, 100);
    // Keys 1 to 15 get two 5-byte segments each, at offsets k and k + 5, giving 16 keys and 31
    // segments in all.
    for (int k = 1; k < 16; ++k) // the descriptions continue behind the header
        for (int part = 0; part < 2; ++part)
            manyKeys.segments.push_back({k, 0, k + part * 5, 5, k % 2 == 0, uint16_t(part * 0x0002)});
    struct Case {
        const char *what;
        f1::FilePlan plan;
    };
    const Case cases[] = {{"slot model, segment attributes", attributes},
                          {"block model, compressed", blocks},
                          {"sixteen keys", manyKeys}};
    for (const Case &c : cases) {
        const std::string original = dir.File("original.dat"), again = dir.File("again.dat");
        // CreateFormat1File returns an empty string on success.
        ASSERT_EQ("", f1::CreateFormat1File(original, c.plan)) << c.what;
        const ORK_HANDLE h = Open(original, env, ORK_OPEN_READONLY);
        f1::Format1Facts facts;
        ASSERT_EQ(0, f1::DescribeFormat1File(h, facts)) << c.what;
        ORK_close(h);

        const f1::FilePlan &made = facts.layout;
        EXPECT_EQ(std::make_tuple(c.plan.blockModel, c.plan.compressed, c.plan.blockSizeCode, c.plan.maxDataLength,
                                  c.plan.primaryKeyLength, c.plan.recordLimit, c.plan.fillPercent, c.plan.separator),
                  std::make_tuple(made.blockModel, made.compressed, made.blockSizeCode, made.maxDataLength,
                                  made.primaryKeyLength, made.recordLimit, made.fillPercent, made.separator))
            << c.what;
        ASSERT_EQ(c.plan.segments.size(), made.segments.size()) << c.what;
        for (size_t i = 0; i < made.segments.size(); ++i)
            EXPECT_EQ(Fields(c.plan.segments[i]), Fields(made.segments[i])) << c.what << ", segment " << i;
        // The key count is the last segment's key plus one, which holds only because every plan
        // lists its segments in key order.
        EXPECT_EQ(c.plan.segments.back().key + 1, static_cast<int>(facts.keys.size())) << c.what;
        EXPECT_EQ(uint32_t(c.plan.blockSizeCode + 1) * 1024, facts.blockSize) << c.what;

        ASSERT_EQ("", f1::CreateFormat1File(again, made)) << c.what;
        // Byte-for-byte equality of the two files shows that the description kept everything the
        // plan set.
        EXPECT_EQ(FileContents(original), FileContents(again)) << c.what;
    }
}

TEST_F(Format1Face, DescribesTheFileAsItStandsAndLeavesNoLockBehind) {
    f1::FilePlan plan = Keyed(true, 8, 60);
    plan.segments.push_back({1, 0, 0, 4, false, 0x0001}); // unique
    const std::string path = dir.File("shared.dat");
    ASSERT_EQ("", f1::CreateFormat1File(path, plan));
    const ORK_HANDLE reader = Open(path, env, ORK_OPEN_READONLY);
    // The writer's environment never waits for a header lock, so a lock left by the reader's
    // describe or check fails the next insert at once.
    const ORK_HANDLE writer = Open(path, otherEnv);
    // No waiting for a header lock: one left behind fails the next write at once.
    ASSERT_NE(ORK_MODE_REFUSED,
              ORSetEnvMode(otherEnv, ORK_ENV_LOCK_BEHAVIOUR, ORK_LOCK_NO_WAIT_HEADER | ORK_LOCK_ONLY_WHEN_ASKED));
    f1::Format1Facts facts;
    std::vector<std::string> problems;
    for (int n = 0; n < 4; ++n) {
        const std::string key = NumberedKey(n), data = "D" + std::to_string(n) + "xx";
        ASSERT_EQ(0, ORK_insert(writer, data.data(), static_cast<int32_t>(data.size()), key.data(), 8))
            << "record " << n << ": error " << ORK_geterrno(writer);
        // Even passes describe and odd passes check, so both calls are run between writes. After
        // the insert on pass n there are n + 1 records.
        if (n % 2 == 0) {
            ASSERT_EQ(0, f1::DescribeFormat1File(reader, facts));
            EXPECT_EQ(static_cast<uint32_t>(n + 1), facts.recordCount);
        } else {
            ASSERT_EQ(0, f1::CheckFormat1File(reader, problems));
            EXPECT_TRUE(problems.empty()) << problems.front();
        }
    }
    // This insert proves the final check, on pass 3, left no lock behind.
    ASSERT_EQ(0, ORK_insert(writer, "Dlast", 5, NumberedKey(9).data(), 8)) << ORK_geterrno(writer);
    ASSERT_EQ(2u, facts.keys.size());
    EXPECT_TRUE(facts.keys[0].treePresent);
    EXPECT_TRUE(facts.keys[1].unique);
    EXPECT_FALSE(facts.keys[0].unique);
}

TEST_F(Format1Face, ChecksFindWhatTheHeaderMiscounts) {
    const std::string path = dir.File("miscounted.dat");
    ASSERT_EQ("", f1::CreateFormat1File(path, Keyed(false, 8, 20)));
    const ORK_HANDLE writer = Open(path, env);
    for (int n = 0; n < 2; ++n)
        ASSERT_EQ(0, ORK_insert(writer, "data", 4, NumberedKey(n).data(), 8));
    ORK_close(writer);
    std::string bytes = FileContents(path);
    // Only the low byte is changed: the header now claims 5 records while key 0 holds 2, and the
    // check must report exactly that one problem.
    bytes[17] = 5; // the header's record count, low byte
    dir.Write("miscounted.dat", bytes);

    std::vector<std::string> problems;
    ASSERT_EQ(0, f1::CheckFormat1File(Open(path, env, ORK_OPEN_READONLY), problems));
    ASSERT_EQ(1u, problems.size());
    EXPECT_EQ("the header counts 5 records, key 0 has 2", problems[0]);
}

TEST_F(Format1Face, TellsTheKeyLengthEachRecordWasWrittenWith) {
    const std::string keys[] = {"abc", "abcdefghij", "b", "bcdefgh"};
    // A data length of 0 makes a file that holds keys only.
    for (const int dataLength : {30, 0}) { // with records, and keys only
        const std::string path = dir.File("keys" + std::to_string(dataLength) + ".dat");
        ASSERT_EQ("", f1::CreateFormat1File(path, Keyed(false, 10, dataLength)));
        const ORK_HANDLE h = Open(path, env);
        for (const std::string &key : keys)
            ASSERT_EQ(0, ORK_insert(h, "data", dataLength ? 4 : 0, key.data(), static_cast<int32_t>(key.size())))
                << key << ": error " << ORK_geterrno(h);
        ORK_seek(h, "", 0, 1); // before the first key
        char buffer[64];
        for (const std::string &key : keys) { // keys sort as written
            // Each read returns at least the 10-byte key area, even for shorter keys.
            // LastRecordKeyLength then gives the length the key was inserted with.
            ASSERT_GE(ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT), 10) << key << ": " << ORK_geterrno(h);
            int32_t length = -1;
            ASSERT_EQ(0, f1::LastRecordKeyLength(h, length));
            EXPECT_EQ(static_cast<int32_t>(key.size()), length) << key << ", data length " << dataLength;
        }
    }
}

TEST_F(Format1Face, FacesRefuseHandlesTheyDoNotServe) {
    const std::string keyed = dir.File("k.dat"), indexed = dir.File("i.dat");
    ASSERT_EQ("", f1::CreateFormat1File(keyed, Keyed(false, 8, 20)));
    ASSERT_EQ("", CreateIndexedFile(indexed, {16}));
    const ORK_HANDLE keyedHandle = Open(keyed, env), indexedHandle = Open(indexed, env);
    const ORK_HANDLE closed = Open(keyed, otherEnv);
    ORK_close(closed);

    f1::Format1Facts format1;
    IndexedFacts facts;
    std::vector<std::string> problems;
    int32_t length = 0;
    // Handle 0, handle -1 and a handle already closed in the other environment must all be refused
    // as bad handles by every face.
    for (const ORK_HANDLE none : {ORK_HANDLE{0}, ORK_HANDLE{-1}, closed}) {
        EXPECT_EQ(ORK_ERR_BAD_HANDLE, f1::DescribeFormat1File(none, format1)) << none;
        EXPECT_EQ(ORK_ERR_BAD_HANDLE, f1::CheckFormat1File(none, problems)) << none;
        EXPECT_EQ(ORK_ERR_BAD_HANDLE, f1::LastRecordKeyLength(none, length)) << none;
        EXPECT_EQ(ORK_ERR_BAD_HANDLE, DescribeIndexedFile(none, facts)) << none;
    }
    // A live handle of the other file type is refused with a separate error.
    EXPECT_EQ(ORK_ERR_BAD_FILE_TYPE, f1::DescribeFormat1File(indexedHandle, format1));
    EXPECT_EQ(ORK_ERR_BAD_FILE_TYPE, f1::CheckFormat1File(indexedHandle, problems));
    EXPECT_EQ(ORK_ERR_BAD_FILE_TYPE, f1::LastRecordKeyLength(indexedHandle, length));
    EXPECT_EQ(ORK_ERR_BAD_FILE_TYPE, DescribeIndexedFile(keyedHandle, facts));
    // The refusal leaves the handle usable.
    EXPECT_EQ(0, ORK_insert(keyedHandle, "data", 4, "K0000001", 8)) << ORK_geterrno(keyedHandle);
}

} // namespace
} // namespace orx::test
