// Writing and removing records through the API in both storage models: the
// file stays valid for the independent verifier after every kind of change,
// and refused writes change nothing.
#include "helpers/made_file.h"
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "format1/check.h"
#include "format1/format1.h"
#include "format1/face.h"

#include <orxio/orxio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <random>

namespace orx::test {
namespace {

// Data: a unique 6-byte code, a 4-byte group shared by many, then text that
// compresses well.
std::string Data(int n, int version) {
    char text[80];
    std::snprintf(text, sizeof text, "%c%05dG%03d%s%d", 'U' + version, n, n % 17, "    padding     ", version);
    return text;
}

class Writes : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        path = dir.Write("w.dat", FileContents(std::string(ORXIO_TEST_DATA_DIR) + "/format1/data/" + GetParam() + ".dat"));
        env = ORK_AllocEnv();
        h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
    }
    void TearDown() override { ORK_DeAllocEnv(env); }

    // Every record in primary key order, and the count the header keeps.
    std::map<std::string, std::string> ReadAll() {
        std::map<std::string, std::string> records;
        char buffer[128];
        ORK_seek(h, "", 0, 1);
        for (int32_t n; (n = ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) >= 0;)
            records[std::string(buffer, 8)] = std::string(buffer + 8, n - 8);
        EXPECT_EQ(static_cast<intptr_t>(records.size()), ORGetEnvMode(h, -4));
        return records;
    }

    void Flush() {
        ORK_close(h);
        h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
    }

    TempDir dir;
    std::string path;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0;
};

TEST_P(Writes, InsertUpdateRemoveKeepTheFileValid) {
    std::map<std::string, std::string> expected;
    std::vector<int> numbers(1500);
    for (int i = 0; i < 1500; ++i)
        numbers[i] = i;
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(7));
    for (int n : numbers) {
        std::string data = Data(n, 0);
        ASSERT_EQ(0, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(n).data(), 8))
            << n << " error " << ORK_geterrno(h);
        expected[NumberedKey(n)] = data;
    }
    EXPECT_EQ(expected, ReadAll());
    Flush();
    EXPECT_EQ("clean", VerifyFormat1(path));

    for (int i = 0; i < 300; ++i) {
        const int n = numbers[i];
        std::string data = Data(n, 1) + std::string(static_cast<size_t>(i % 20), 'x');
        ASSERT_EQ(0, ORK_update(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(n).data(), 8))
            << n << " error " << ORK_geterrno(h);
        expected[NumberedKey(n)] = data;
    }
    for (int i = 300; i < 1000; ++i) {
        ASSERT_EQ(0, ORK_remove(h, NumberedKey(numbers[i]).data(), 8)) << "error " << ORK_geterrno(h);
        expected.erase(NumberedKey(numbers[i]));
    }
    EXPECT_EQ(expected, ReadAll());
    Flush();
    EXPECT_EQ("clean", VerifyFormat1(path));

    // Records are found again by their alternate keys.
    const std::string code = expected.begin()->second.substr(0, 6);
    ASSERT_EQ(0, ORK_seek(h, code.data(), 6, 2));
    char buffer[128];
    ASSERT_GT(ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME), 8);
    EXPECT_EQ(expected.begin()->first, std::string(buffer, 8));
}

TEST_P(Writes, RefusedWritesChangeNothing) {
    for (int n = 0; n < 20; ++n) {
        std::string data = Data(n, 0);
        ASSERT_EQ(0, ORK_write(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(n).data(), 8));
    }
    Flush();
    const std::string before = FileContents(path);
    std::string data = Data(3, 0);
    EXPECT_EQ(-1, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(3).data(), 8));
    EXPECT_EQ(26, ORK_geterrno(h)) << "the primary key exists";
    EXPECT_EQ(-1, ORK_update(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(99).data(), 8));
    EXPECT_EQ(3, ORK_geterrno(h)) << "no record to update";
    EXPECT_EQ(-1, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(50).data(), 8));
    EXPECT_EQ(26, ORK_geterrno(h)) << "the unique alternate key exists";
    const bool slotModel = GetParam() == std::string("empty_slot_data");
    if (slotModel) { // the block model keeps longer data in further parts
        std::string tooLong(61, 'x');
        EXPECT_EQ(-1, ORK_insert(h, tooLong.data(), 61, NumberedKey(51).data(), 8));
        EXPECT_EQ(13, ORK_geterrno(h));
    }
    EXPECT_EQ(-1, ORK_remove(h, NumberedKey(77).data(), 8));
    EXPECT_EQ(3, ORK_geterrno(h));
    Flush();
    EXPECT_TRUE(before == FileContents(path)) << "no byte of the file changed";
    EXPECT_EQ("clean", VerifyFormat1(path));
}

TEST_P(Writes, RollbackLeavesTheFileAsItWasAndCommitKeepsEverything) {
    for (int n = 0; n < 50; ++n) {
        std::string data = Data(n, 0);
        ASSERT_EQ(0, ORK_write(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(n).data(), 8));
    }
    for (int n = 0; n < 50; n += 2) // deleted slots for the transaction to reuse
        ASSERT_EQ(0, ORK_remove(h, NumberedKey(n).data(), 8));
    Flush();
    const std::string before = FileContents(path);
    const std::map<std::string, std::string> contents = ReadAll();

    auto change = [&] {
        for (int n = 100; n < 400; ++n) {
            std::string data = Data(n, 0);
            ASSERT_EQ(0, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(n).data(), 8))
                << "error " << ORK_geterrno(h);
        }
        ASSERT_EQ(0, ORK_remove(h, NumberedKey(1).data(), 8));
        std::string data = Data(3, 2);
        ASSERT_EQ(0, ORK_update(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(3).data(), 8));
    };

    ASSERT_EQ(0, ORK_BeginTX(env));
    change();
    EXPECT_EQ(300u + contents.size() - 1, ReadAll().size()) << "the transaction sees its own changes";
    ASSERT_EQ(0, ORK_RollbackTX(env));
    EXPECT_TRUE(before == FileContents(path)) << "rollback leaves the file byte for byte as it was";
    EXPECT_EQ(contents, ReadAll());

    ASSERT_EQ(0, ORK_BeginTX(env));
    change();
    EXPECT_TRUE(before == FileContents(path)) << "nothing reaches the file before the commit";
    ASSERT_EQ(0, ORK_close(h)) << "a close during the transaction waits for its end";
    EXPECT_EQ(-1, ORK_getpos(h));
    EXPECT_EQ(2, ORK_geterrno(h));
    ASSERT_EQ(0, ORK_CommitTX(env));
    EXPECT_EQ(-1, ORK_getpos(h)) << "closed by the commit";
    h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    EXPECT_EQ(300u + contents.size() - 1, ReadAll().size());
    EXPECT_EQ("clean", VerifyFormat1(path));
}

// Another environment locks like another process. The transaction holds the
// file until its end: the other side reads the old records, cannot lock one
// for update, and sees the new ones after the commit.
TEST_P(Writes, ATransactionHoldsTheFileAgainstOtherLockersUntilCommit) {
    std::string data = Data(1, 0);
    ASSERT_EQ(0, ORK_write(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(1).data(), 8));
    ORK_ENV other = ORK_AllocEnv();
    ORSetEnvMode(other, 3, 0xC); // busy records and headers fail at once
    ORK_HANDLE theirs = ORK_OpenExt(other, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(theirs, 0);
    char buffer[128];

    ASSERT_EQ(0, ORK_BeginTX(env));
    data = Data(1, 1);
    ASSERT_EQ(0, ORK_update(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(1).data(), 8));
    const std::string made = Data(2, 1);
    ASSERT_EQ(0, ORK_insert(h, made.data(), static_cast<int32_t>(made.size()), NumberedKey(2).data(), 8));
    ASSERT_EQ(0, ORK_seek(theirs, NumberedKey(1).data(), 8, 1));
    ASSERT_GT(ORK_read(theirs, buffer, sizeof buffer, ORK_READ_SAME), 8);
    EXPECT_EQ(Data(1, 0), std::string(buffer + 8, Data(1, 0).size()));
    EXPECT_EQ(-1, ORK_read(theirs, buffer, sizeof buffer, ORK_READ_SAME | ORK_READ_LOCK));
    EXPECT_EQ(38, ORK_geterrno(theirs));
    EXPECT_NE(0, ORK_seek(theirs, NumberedKey(2).data(), 8, 1));
    ASSERT_EQ(0, ORK_CommitTX(env));

    ASSERT_EQ(0, ORK_seek(theirs, NumberedKey(1).data(), 8, 1));
    ASSERT_GT(ORK_read(theirs, buffer, sizeof buffer, ORK_READ_SAME | ORK_READ_LOCK), 8);
    EXPECT_EQ(data, std::string(buffer + 8, data.size()));
    ASSERT_EQ(0, ORK_seek(theirs, NumberedKey(2).data(), 8, 1));
    ORK_DeAllocEnv(other);
}

// A record in several parts is read under its lock, so that another process
// cannot change the parts halfway through; a record in one part needs none.
TEST_P(Writes, ARecordInPartsIsReadUnderItsLock) {
    if (GetParam() == std::string("empty_slot_data"))
        GTEST_SKIP() << "the slot model keeps every record in one slot";
    const std::string longData = Data(1, 0) + std::string(150, '-');
    ASSERT_EQ(0, ORK_insert(h, longData.data(), static_cast<int32_t>(longData.size()), NumberedKey(1).data(), 8));
    const std::string shortData = Data(2, 0);
    ASSERT_EQ(0, ORK_insert(h, shortData.data(), static_cast<int32_t>(shortData.size()), NumberedKey(2).data(), 8));
    char buffer[256];
    ORK_ENV other = ORK_AllocEnv();
    ORSetEnvMode(other, 3, 4); // busy records fail at once
    ORK_HANDLE theirs = ORK_OpenExt(other, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(theirs, 0);

    for (const std::string *data : {&longData, &shortData}) // rewritten and kept locked by this side
        ASSERT_EQ(0, ORK_ExtWrite(h, data->data(), static_cast<int32_t>(data->size()),
                                  NumberedKey(data == &longData ? 1 : 2).data(), 8, 0x2 | 0x1000, 0));
    ASSERT_EQ(0, ORK_seek(theirs, NumberedKey(1).data(), 8, 1));
    EXPECT_EQ(-1, ORK_read(theirs, buffer, sizeof buffer, ORK_READ_SAME));
    EXPECT_EQ(23, ORK_geterrno(theirs)) << "the parts of a locked record";
    ASSERT_EQ(0, ORK_seek(theirs, NumberedKey(2).data(), 8, 1));
    EXPECT_EQ(8 + static_cast<int32_t>(shortData.size()), ORK_read(theirs, buffer, sizeof buffer, ORK_READ_SAME))
        << "a locked record in one part";

    ASSERT_EQ(0, ORK_UnlockRecord(h, -1)); // every kept lock
    ASSERT_EQ(0, ORK_seek(theirs, NumberedKey(1).data(), 8, 1));
    ASSERT_EQ(8 + static_cast<int32_t>(longData.size()), ORK_read(theirs, buffer, sizeof buffer, ORK_READ_SAME));
    EXPECT_EQ(longData, std::string(buffer + 8, longData.size()));
    ORSetEnvMode(env, 3, 4);
    ASSERT_EQ(0, ORK_seek(h, NumberedKey(1).data(), 8, 1));
    EXPECT_GT(ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME | ORK_READ_LOCK), 0)
        << "the other side gave back the lock it took for the parts: error " << ORK_geterrno(h);
    ORK_DeAllocEnv(other);
}

// Freed space is taken back: the slot model reuses the last deleted slot
// first; the block model gives a data block left empty back to its space map.
TEST_P(Writes, FreedSpaceIsReused) {
    auto insert = [&](int n) {
        const std::string data = Data(n, 0);
        EXPECT_EQ(0, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(n).data(), 8));
        return static_cast<uint32_t>(ORK_getpos(h));
    };
    const uint32_t first = insert(1), second = insert(2), third = insert(3);
    EXPECT_NE(first, second);
    for (int n : {1, 3})
        ASSERT_EQ(0, ORK_remove(h, NumberedKey(n).data(), 8));
    if (GetParam() == std::string("empty_slot_data")) {
        EXPECT_EQ(third, insert(4)) << "the slot deleted last";
        EXPECT_EQ(first, insert(5)) << "then the one before";
    } else {
        // The space map of the first group lies at 512; its entry for a block
        // is the block's index in the group.
        const uint32_t blockSize = f1::AsFormat1(*FindHandle(h)).layout().blockSize;
        const size_t entry = 512 + 6 + ((second & ~0xFFu) - 512) / blockSize;
        Flush();
        EXPECT_EQ(0x80, uint8_t(FileContents(path).at(entry))) << "a data block with room";
        ASSERT_EQ(0, ORK_remove(h, NumberedKey(2).data(), 8));
        Flush();
        EXPECT_EQ(0, uint8_t(FileContents(path).at(entry))) << "the emptied data block is free again";
    }
    Flush();
    EXPECT_EQ("clean", VerifyFormat1(path));
}

// A file that keeps no data gives every record address 0, so an alternate
// key's entries cannot be told apart by their address suffix: a second record
// with an equal alternate value is refused as a duplicate and changes nothing,
// and the key's leaves stay strictly ascending.
TEST(KeyOnlyWrites, EqualAlternateValuesAreRefused) {
    struct Case {
        const char *what;
        f1::SegmentPlan alternate;
        const char *first, *equal, *other; // other: null when every record's value is equal
    };
    const Case cases[] = {
        {"a key on the data, empty in every record", {1, 0, 0, 2}, "AAxx", "BBxx", nullptr},
        {"a key on the area past the primary key", {1, 0xFF, 2, 2}, "AAxx", "BBxx", "BByy"},
    };
    for (const Case &c : cases) {
        TempDir dir;
        f1::FilePlan description;
        description.primaryKeyLength = 4;
        description.segments = {{0, 0xFF, 0, 2}, c.alternate};
        const std::string path = dir.File("keyonly.dat");
        ASSERT_EQ("", f1::CreateFormat1File(path, description));
        ORK_ENV env = ORK_AllocEnv();
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
        ASSERT_EQ(0, ORK_insert(h, "", 0, c.first, 4)) << c.what;
        EXPECT_EQ(-1, ORK_insert(h, "", 0, c.equal, 4)) << c.what;
        EXPECT_EQ(ORK_ERR_DUPLICATE_KEY, ORK_geterrno(h)) << c.what;
        if (c.other) {
            EXPECT_EQ(0, ORK_insert(h, "", 0, c.other, 4)) << c.what << ": error " << ORK_geterrno(h);
        }
        EXPECT_EQ(c.other ? 2 : 1, ORGetEnvMode(h, ORK_QUERY_RECORD_COUNT)) << c.what;
        const std::vector<std::string> problems = f1::CheckFile(f1::AsFormat1(*FindHandle(h)));
        EXPECT_TRUE(problems.empty()) << c.what << ": " << problems.front();
        ORK_DeAllocEnv(env);
        EXPECT_EQ("clean", VerifyFormat1(path)) << c.what;
    }
}

// Rewriting the current record (key length -1) of a file whose key 0 is
// built from the data may change that value: to one another record has it is
// refused and changes nothing, since key 0 holds each value once; to a value
// of its own it is taken.
TEST(RewriteCurrent, AKey0ValueOfAnotherRecordIsRefused) {
    struct Case {
        const char *what;
        bool blockModel;
        uint8_t moreOptions2;
    };
    const Case cases[] = {
        {"slot model", false, 0},
        {"block model, a replaced record moves", true, 0x08},
    };
    for (const Case &c : cases) {
        f1::FilePlan description; // no primary key area: key 0 is the data's first 4 bytes
        description.blockModel = c.blockModel;
        description.moreOptions2 = c.moreOptions2;
        description.maxDataLength = 40;
        description.segments = {{0, 0, 0, 4}};
        TempDir dir;
        const auto [path, env, h] = MakeAndOpen(dir, "rewrite.dat", description);
        ASSERT_GT(h, 0);
        ASSERT_EQ(0, ORK_insert(h, "BBBB-1", 6, "", 0)) << c.what;
        ASSERT_EQ(0, ORK_insert(h, "AAAA-1", 6, "", 0)) << c.what; // the current record
        EXPECT_EQ(-1, ORK_ExtWrite(h, "BBBB-2", 6, nullptr, -1, ORK_WRITE_UPDATE, 0)) << c.what;
        EXPECT_EQ(ORK_ERR_DUPLICATE_KEY, ORK_geterrno(h)) << c.what;
        char buffer[16] = {};
        EXPECT_EQ(6, ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME)) << c.what;
        EXPECT_EQ("AAAA-1", std::string(buffer, 6)) << c.what << ": the record is as it was";
        EXPECT_EQ(0, ORK_ExtWrite(h, "CCCC-2", 6, nullptr, -1, ORK_WRITE_UPDATE, 0))
            << c.what << ": error " << ORK_geterrno(h);
        EXPECT_EQ(2, ORGetEnvMode(h, ORK_QUERY_RECORD_COUNT)) << c.what;
        const std::vector<std::string> problems = f1::CheckFile(f1::AsFormat1(*FindHandle(h)));
        EXPECT_TRUE(problems.empty()) << c.what << ": " << problems.front();
        ORK_DeAllocEnv(env);
        EXPECT_EQ("clean", VerifyFormat1(path)) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, Writes, ::testing::Values("empty_slot_data", "empty_block_data"));

} // namespace
} // namespace orx::test
