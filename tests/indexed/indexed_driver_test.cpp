// The indexed-file driver through the public API: positioning,
// reading, writing, the edge cases, stub slots, handle facts and
// record locks.
#include "helpers/api_names.h"
#include "helpers/indexed_file.h"
#include "helpers/temp_dir.h"

#include "core/core.h"

#include <orxio/orxio.h>

#include <cstring>
#include <gtest/gtest.h>

namespace orx::test {
namespace {

// Each test gets a fresh directory and environment. recordLength remembers the length of the last
// image made, so Read can size its buffer as eight key digits plus one record.
class IndexedTest : public ::testing::Test {
  protected:
    void TearDown() override { ORK_DeAllocEnv(env); }

    // Writes the file and opens it; fails the test when the open fails.
    ORK_HANDLE Make(const IndexedRecipe &recipe, int32_t flags = 0, const std::string &name = "i.dat") {
        path = dir.Write(name, IndexedImage(recipe));
        recordLength = recipe.recordLength;
        return Open(flags);
    }

    // in picks another environment, and 0 means the fixture's own. error starts at -1, so the
    // check for 0 proves the open actually set it.
    ORK_HANDLE Open(int32_t flags = 0, ORK_ENV in = 0) {
        int32_t error = -1;
        ORK_HANDLE h = ORK_OpenExt(in ? in : env, ApiName(path).c_str(), nullptr, 0, flags, &error);
        EXPECT_GT(h, 0) << "open failed with error " << error;
        EXPECT_EQ(0, error);
        return h;
    }

    // A whole read (key digits and record) as a string; "" when it fails.
    std::string Read(ORK_HANDLE h, int32_t mode, int32_t recordNumber = 0) {
        // The buffer is filled with 0x55 so bytes the read did not write would show in the
        // comparison; a successful read must fill exactly eight digits plus one record.
        std::string buffer(8 + recordLength, '\x55');
        int32_t got = ORK_ExtReadDirect(h, buffer.data(), static_cast<int32_t>(buffer.size()), mode, 0, recordNumber);
        if (got < 0)
            return {};
        EXPECT_EQ(static_cast<int32_t>(buffer.size()), got);
        return buffer;
    }

    int32_t Write(ORK_HANDLE h, const std::string &data, const std::string &key) {
        return ORK_write(h, data.data(), static_cast<int32_t>(data.size()), key.data(),
                         static_cast<int32_t>(key.size()));
    }

    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    std::string path;
    uint16_t recordLength = 16;
};

// Record i is "rec", i, "-" and a letter cycling from 'a': record 42 is "rec42-q", since 42 % 26 =
// 16 and 'a' + 16 is 'q'.
IndexedRecipe Letters(int count, uint16_t length = 16) {
    IndexedRecipe recipe;
    recipe.recordLength = length;
    for (int i = 0; i < count; ++i)
        recipe.records.push_back("rec" + std::to_string(i) + "-" + std::string(1, static_cast<char>('a' + i % 26)));
    return recipe;
}

TEST_F(IndexedTest, NewFileReadsEndOfFileAndKeyZeroAppends) {
    ORK_HANDLE h = Make(Letters(0));
    // The handle's type number for an indexed file is 3, and the -4 query reports the record
    // count.
    EXPECT_EQ(3, static_cast<int>(FindHandle(h)->type));
    EXPECT_EQ(0, ORGetEnvMode(h, -4));
    EXPECT_EQ(-1, ORK_read(h, nullptr, 0, ORK_READ_SAME));
    // Reading record 0 of an empty file fails with error 4 rather than reading the header.
    EXPECT_EQ(4, ORK_geterrno(h)) << "record 0 of an empty file is a short read";

    EXPECT_EQ(0, Write(h, "first", "0"));
    EXPECT_EQ(1, ORGetEnvMode(h, -4));
    EXPECT_EQ(KeyAndRecord(0, "first", 16), Read(h, ORK_READ_SAME));
    std::string bytes = FileBytes(path);
    ASSERT_EQ(512u + 16u, bytes.size());
    // The file is the 512-byte header plus one 16-byte record, and header bytes 14 to 17 hold the
    // count high byte first.
    EXPECT_EQ(std::string("\0\0\0\x01", 4), bytes.substr(14, 4)) << "the header counts the record";
}

TEST_F(IndexedTest, KeyEqualToCountAppendsAndAboveIsEndOfFile) {
    ORK_HANDLE h = Make(Letters(3));
    EXPECT_EQ(0, Write(h, "third", "3"));
    EXPECT_EQ(4, ORGetEnvMode(h, -4));
    // The record just appended becomes the current one.
    EXPECT_EQ(3, ORK_getpos(h));
    EXPECT_EQ(0, Write(h, "fourth", "00000004")) << "leading zeros are digits like any other";
    EXPECT_EQ(5, ORGetEnvMode(h, -4));
    std::string before = FileBytes(path);
    // Key 6 is above the count of 5, so it fails with error 4 and the file stays byte for byte the
    // same.
    EXPECT_EQ(-1, Write(h, "gap", "6"));
    EXPECT_EQ(4, ORK_geterrno(h));
    EXPECT_EQ(before, FileBytes(path));
    // An empty key is record 0: a replacement, not an append.
    EXPECT_EQ(0, Write(h, "zero", ""));
    EXPECT_EQ(5, ORGetEnvMode(h, -4));
    EXPECT_EQ(KeyAndRecord(0, "zero", 16), Read(h, ORK_READ_SAME, 0));
}

// With ten records and a limit of ten, key "10" would be the record at the limit and is refused
// with error 24, leaving the file unchanged.
TEST_F(IndexedTest, RecordLimitRefusesTheRecordAtTheLimit) {
    IndexedRecipe recipe = Letters(10, 24);
    recipe.recordLimit = 10;
    ORK_HANDLE h = Make(recipe);
    std::string before = FileBytes(path);
    EXPECT_EQ(-1, Write(h, "eleventh", "10"));
    EXPECT_EQ(24, ORK_geterrno(h));
    EXPECT_STREQ("File full", ORK_strerr(h));
    EXPECT_EQ(before, FileBytes(path));
    EXPECT_EQ(0, Write(h, "ninth again", "9")) << "records below the limit can be replaced";
}

TEST_F(IndexedTest, GetKeyGivesEightDigits) {
    ORK_HANDLE h = Make(Letters(50));
    // The fourth argument of seek picks the key number; GetKey then writes eight zero-padded
    // digits and a terminator.
    ASSERT_EQ(0, ORK_seek(h, "42", 2, 1));
    char key[16];
    std::memset(key, 'x', sizeof key);
    EXPECT_EQ(8, ORK_GetKey(h, key, sizeof key, 0));
    EXPECT_STREQ("00000042", key);
    EXPECT_EQ(42, ORK_getpos(h));
    EXPECT_EQ(KeyAndRecord(42, "rec42-q", 16), Read(h, ORK_READ_SAME));
    // Key numbers 0 and 1 are the same key; others are refused.
    EXPECT_EQ(0, ORK_seek(h, "7", 1, 0));
    EXPECT_EQ(7, ORK_getpos(h));
    // Key number 2 fails with error 6.
    EXPECT_EQ(-1, ORK_seek(h, "7", 1, 2));
    EXPECT_EQ(6, ORK_geterrno(h));
    // An empty key is record 0.
    EXPECT_EQ(0, ORK_seek(h, "", 0, 1));
    EXPECT_EQ(0, ORK_getpos(h));
}

TEST_F(IndexedTest, GetKeyHonoursTheBufferAndNumbersOfMoreThanEightDigits) {
    ORK_HANDLE h = Make(Letters(1));
    ASSERT_EQ(0, ORK_setpos(h, 12345678));
    char small[5] = {'x', 'x', 'x', 'x', 'y'};
    // With room for four bytes, GetKey still returns the full length of 8 but copies only "1234"
    // with no terminator; the 'y' at index 4 shows nothing went past the size given.
    EXPECT_EQ(8, ORK_GetKey(h, small, 4, 1));
    EXPECT_EQ(std::string("1234y"), std::string(small, 5)) << "nothing written past the size given";
    char key[16];
    ASSERT_EQ(0, ORK_setpos(h, 123456789));
    // A position of nine digits cannot be shown as eight, so GetKey returns 0 and an empty string;
    // a negative position does the same and remains the position.
    EXPECT_EQ(0, ORK_GetKey(h, key, sizeof key, 1));
    EXPECT_STREQ("", key);
    ASSERT_EQ(0, ORK_setpos(h, -3));
    EXPECT_EQ(0, ORK_GetKey(h, key, sizeof key, 1));
    EXPECT_EQ(-3, ORK_getpos(h));
}

TEST_F(IndexedTest, NonDigitKeysAndNineDigitKeys) {
    ORK_HANDLE h = Make(Letters(5));
    std::string before = FileBytes(path);
    // Every one of these keys contains a byte other than a digit, and both seek and write refuse
    // it with error 6.
    for (const char *key : {"1a", "-1", " 1", "+1", "1.0", "\x80"}) {
        EXPECT_EQ(-1, ORK_seek(h, key, static_cast<int32_t>(std::strlen(key)), 1)) << key;
        EXPECT_EQ(6, ORK_geterrno(h)) << key;
        EXPECT_EQ(-1, Write(h, "data", key)) << key;
        EXPECT_EQ(6, ORK_geterrno(h)) << key;
    }
    // Nine digits, or a negative key length, give error 7 in seek; eight nines are accepted as a
    // position even though the file holds five records.
    EXPECT_EQ(-1, ORK_seek(h, "000000001", 9, 1));
    EXPECT_EQ(7, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_seek(h, "1", -1, 1));
    EXPECT_EQ(7, ORK_geterrno(h));
    EXPECT_EQ(0, ORK_seek(h, "99999999", 8, 1));
    EXPECT_EQ(99999999, ORK_getpos(h));
    // Write takes any number of digits; a long key is simply above the count.
    EXPECT_EQ(-1, Write(h, "data", "123456789012345678901234567890"));
    EXPECT_EQ(4, ORK_geterrno(h));
    EXPECT_EQ(0, Write(h, "data", "000000000002")) << "twelve digits naming record 2";
    // The twelve-digit key replaced record 2, so the file did not grow.
    EXPECT_EQ(before.size(), FileBytes(path).size());
}

TEST_F(IndexedTest, SequentialReadsAndTheirEnds) {
    ORK_HANDLE h = Make(Letters(3));
    EXPECT_EQ(KeyAndRecord(0, "rec0-a", 16), Read(h, ORK_READ_SAME));
    EXPECT_EQ(KeyAndRecord(1, "rec1-b", 16), Read(h, ORK_READ_NEXT));
    EXPECT_EQ(KeyAndRecord(2, "rec2-c", 16), Read(h, ORK_READ_NEXT));
    EXPECT_EQ("", Read(h, ORK_READ_NEXT));
    EXPECT_EQ(4, ORK_geterrno(h)) << "next after the last record";
    // After the failed next read the position is still 2, so the following previous read gives
    // record 1.
    EXPECT_EQ(2, ORK_getpos(h)) << "a failed read leaves the position";
    EXPECT_EQ(KeyAndRecord(1, "rec1-b", 16), Read(h, ORK_READ_PREVIOUS));
    EXPECT_EQ(KeyAndRecord(0, "rec0-a", 16), Read(h, ORK_READ_PREVIOUS));
    EXPECT_EQ("", Read(h, ORK_READ_PREVIOUS));
    EXPECT_EQ(4, ORK_geterrno(h)) << "previous before record 0";
    // The record-number argument names the record absolutely.
    EXPECT_EQ(KeyAndRecord(2, "rec2-c", 16), Read(h, 0, 2));
    EXPECT_EQ(KeyAndRecord(1, "rec1-b", 16), Read(h, 77, 1)) << "the mode is not looked at";
    // Record 9 lies outside the file: the read fails with error 4, yet record 9 becomes the
    // current record.
    EXPECT_EQ("", Read(h, ORK_READ_SAME, 9));
    EXPECT_EQ(4, ORK_geterrno(h));
    EXPECT_EQ(9, ORK_getpos(h)) << "like Seek, the record number becomes the current record";
    EXPECT_EQ("", Read(h, ORK_READ_SAME, -1));
    EXPECT_EQ(4, ORK_geterrno(h));
}

TEST_F(IndexedTest, BadModesAndOffsets) {
    ORK_HANDLE h = Make(Letters(3));
    // ORK_read refuses each of these modes with error 17, including 0, which ORK_ExtReadDirect
    // accepts when it is given a record number.
    for (int32_t mode : {0, 4, 0xFF, 0x4001, -1}) {
        EXPECT_EQ(-1, ORK_read(h, nullptr, 0, mode)) << mode;
        EXPECT_EQ(17, ORK_geterrno(h)) << mode;
    }
    char buffer[32];
    // An offset of 4 is refused with error 32.
    EXPECT_EQ(-1, ORK_ExtReadDirect(h, buffer, sizeof buffer, ORK_READ_SAME, 4, 0));
    EXPECT_EQ(32, ORK_geterrno(h));
    // With 32 bytes of room the unlock-all bit is accepted, and the read returns 24: eight digits
    // and one 16-byte record.
    EXPECT_EQ(24, ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME | ORK_READ_UNLOCK_ALL));
}

TEST_F(IndexedTest, NullAndShortBuffers) {
    // With 40-byte records a whole read is 8 + 40 = 48 bytes.
    ORK_HANDLE h = Make(Letters(3, 40));
    EXPECT_EQ(8 + 40, ORK_read(h, nullptr, 0, ORK_READ_SAME));
    EXPECT_EQ(8 + 40, ORK_read(h, nullptr, 100, ORK_READ_NEXT));
    EXPECT_EQ(1, ORK_getpos(h)) << "a null buffer still reads and moves";
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    // A buffer too short gives -2 and copies only what fits: 12 bytes, "00000001rec1", and the '#'
    // filler after it stays.
    EXPECT_EQ(-2, ORK_read(h, buffer, 12, ORK_READ_SAME));
    EXPECT_EQ(std::string("00000001rec1####"), std::string(buffer, 16)) << "what fitted, nothing beyond";
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(-2, ORK_read(h, buffer, 5, ORK_READ_SAME));
    EXPECT_EQ(std::string("00000#"), std::string(buffer, 6));
    // A size of 0 with a real buffer is also too short, and exactly 48 bytes is enough.
    EXPECT_EQ(-2, ORK_read(h, buffer, 0, ORK_READ_SAME));
    EXPECT_EQ(48, ORK_read(h, buffer, 48, ORK_READ_SAME));
}

TEST_F(IndexedTest, DataLongerThanTheRecordIsRefusedAndNothingChanges) {
    ORK_HANDLE h = Make(Letters(2, 8));
    std::string before = FileBytes(path);
    // Records are 8 bytes long, so 9 bytes of data fail with error 7; a negative length fails the
    // same way, and the count stays 2.
    EXPECT_EQ(-1, Write(h, "123456789", "0"));
    EXPECT_EQ(7, ORK_geterrno(h));
    EXPECT_EQ(-1, Write(h, "123456789", "2")) << "an append is refused the same way";
    EXPECT_EQ(7, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_write(h, "x", -1, "0", 1));
    EXPECT_EQ(7, ORK_geterrno(h));
    EXPECT_EQ(before, FileBytes(path));
    EXPECT_EQ(2, ORGetEnvMode(h, -4));
    EXPECT_EQ(0, Write(h, "12345678", "2")) << "exactly L bytes";
    EXPECT_EQ(0, Write(h, "", "1")) << "no data: a record of zeros";
    // The empty write left eight zero bytes, which KeyAndRecord gives when it pads an empty text
    // to the record length.
    EXPECT_EQ(KeyAndRecord(1, "", 8), Read(h, ORK_READ_SAME, 1));
    // A shorter record replacing a longer one leaves no old bytes behind.
    EXPECT_EQ(0, Write(h, "ab", "2"));
    EXPECT_EQ(KeyAndRecord(2, "ab", 8), Read(h, 0, 2));
}

// insert, update and ExtWrite all act as a plain write, where the key alone decides between
// replacing and appending; key 2 appends the third record.
TEST_F(IndexedTest, WriteModesAreNotUsed) {
    ORK_HANDLE h = Make(Letters(1));
    EXPECT_EQ(0, ORK_insert(h, "a", 1, "0", 1)) << "insert replaces an existing record";
    EXPECT_EQ(0, ORK_update(h, "b", 1, "1", 1)) << "update appends";
    EXPECT_EQ(0, ORK_ExtWrite(h, "c", 1, "2", 1, 99, 12345));
    EXPECT_EQ(3, ORGetEnvMode(h, -4));
}

// Through the public calls each stub returns -1 with error 5; called as driver slots, each raises
// RaisedError with number 5 instead of returning.
TEST_F(IndexedTest, StubSlotsAnswerErrorFive) {
    ORK_HANDLE h = Make(Letters(2));
    char buffer[64];
    char key[8] = "1";
    char password[] = "secret";
    EXPECT_EQ(-1, ORK_remove(h, "1", 1));
    EXPECT_EQ(5, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_dict(h, 1, buffer, sizeof buffer));
    EXPECT_EQ(5, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_dict_add(h, 0, "EXT", 3));
    EXPECT_EQ(5, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_keyadjust(h, key, 1, 0));
    EXPECT_EQ(5, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_RawReadMode(h, 1));
    EXPECT_EQ(5, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_SetPswd(h, password, 6, 1)) << "slot 15 LockHeader is a stub";
    Handle &handle = *FindHandle(h);
    // The unary plus turns each lambda into a plain function pointer, so the braced list holds one
    // type and the loop can run over it.
    for (auto call : {+[](Handle &x) { return x.driver->CommitTX(x); },
                      +[](Handle &x) { return x.driver->RollbackTX(x); },
                      +[](Handle &x) { return x.driver->LockHeader(x); },
                      +[](Handle &x) { return x.driver->DropKey(x, 1); }}) {
        try {
            call(handle);
            ADD_FAILURE() << "a stub returned";
        } catch (const RaisedError &raised) {
            EXPECT_EQ(5, raised.number);
        }
    }
    EXPECT_EQ(0, handle.driver->UnlockHeader(handle, 1, 0)) << "UnlockHeader is a no-op";
    // Transactions pass indexed handles over: their writes are immediate.
    EXPECT_EQ(0, ORK_BeginTX(env));
    EXPECT_EQ(0, Write(h, "in tx", "2"));
    EXPECT_EQ(0, ORK_RollbackTX(env));
    EXPECT_EQ(3, ORGetEnvMode(h, -4));
    // The served slots still work.
    EXPECT_EQ(KeyAndRecord(2, "in tx", 16), Read(h, ORK_READ_SAME));
}

TEST_F(IndexedTest, HandleFacts) {
    // Seven records of 40 bytes, so the -2 query is 9 + 40 = 49.
    IndexedRecipe recipe = Letters(7, 40);
    ORK_HANDLE h = Make(recipe);
    EXPECT_EQ(0x8A, ORGetEnvMode(h, -10)) << "no flag: the default separator";
    EXPECT_EQ(0, ORGetEnvMode(h, -9));
    EXPECT_EQ(8, ORGetEnvMode(h, -8));
    EXPECT_EQ(8, ORGetEnvMode(h, -6));
    EXPECT_EQ(40, ORGetEnvMode(h, -5));
    EXPECT_EQ(7, ORGetEnvMode(h, -4));
    EXPECT_EQ(9, ORGetEnvMode(h, -3)) << "eight digits and the flag byte";
    EXPECT_EQ(49, ORGetEnvMode(h, -2));
    ASSERT_FALSE(Read(h, 0, 5).empty());
    // The -7 query returns the address of the handle's key buffer, which holds the digits of the
    // current record: 5 after reading record 5, then 3 after the seek.
    const char *digits = reinterpret_cast<const char *>(ORGetEnvMode(h, -7));
    ASSERT_NE(nullptr, digits);
    EXPECT_EQ("00000005", std::string(digits, 8));
    EXPECT_EQ('\xFF', digits[8]) << "the key buffer ends with 0xFF";
    ASSERT_EQ(0, ORK_seek(h, "3", 1, 1));
    EXPECT_EQ("00000003", std::string(digits, 8)) << "the digits follow the current record";
    EXPECT_EQ(-5, ORGetEnvMode(h, -12));

    // Each file below is a new image with the same records and another flag byte, so only the
    // separator the handle reports changes.
    recipe.flags = 0x08;
    recipe.separator = '|';
    ORK_HANDLE withSeparator = Make(recipe, 0, "sep.dat");
    EXPECT_EQ('|', ORGetEnvMode(withSeparator, -10));
    recipe.flags = 0x10;
    ORK_HANDLE without = Make(recipe, 0, "nosep.dat");
    EXPECT_EQ(-1, ORGetEnvMode(without, -10)) << "flag 0x10: no separator";
    recipe.flags = 0x18;
    ORK_HANDLE both = Make(recipe, 0, "both.dat");
    EXPECT_EQ(-1, ORGetEnvMode(both, -10)) << "0x10 wins over 0x08, as in the keyed formats";
    recipe.flags = 0x08;
    recipe.separator = 0;
    ORK_HANDLE nul = Make(recipe, 0, "zero-separator.dat"); // "nul" is a device on Windows
    // Flag 0x08 with separator byte 0 reports 0, not the default 0x8A.
    EXPECT_EQ(0, ORGetEnvMode(nul, -10));
}

// A file whose magic is "[Lemind]" is read and written like an "[Orxind]" file.
TEST_F(IndexedTest, LemindFilesAreIndexedFiles) {
    IndexedRecipe recipe = Letters(2);
    recipe.magic = "[Lemind]";
    ORK_HANDLE h = Make(recipe);
    EXPECT_EQ(KeyAndRecord(1, "rec1-b", 16), Read(h, 0, 1));
    EXPECT_EQ(0, Write(h, "x", "2"));
    EXPECT_EQ("[Lemind]", FileBytes(path).substr(0, 8)) << "the header keeps its magic";
}

TEST_F(IndexedTest, WritesNeedWriteAccess) {
    ORK_HANDLE h = Make(Letters(2), ORK_OPEN_READONLY);
    std::string before = FileBytes(path);
    EXPECT_EQ(-1, Write(h, "x", "0"));
    // On a read-only handle a write fails with error 35 and leaves the file unchanged, while reads
    // still work.
    EXPECT_EQ(35, ORK_geterrno(h));
    EXPECT_EQ(before, FileBytes(path));
    EXPECT_EQ(KeyAndRecord(0, "rec0-a", 16), Read(h, ORK_READ_SAME));
}

// Two opens of one path get separate file control blocks, so their positions are separate, and
// closing one leaves the other working.
TEST_F(IndexedTest, OpensOfOneFileShareNothing) {
    ORK_HANDLE a = Make(Letters(3));
    ORK_HANDLE b = Open();
    EXPECT_NE(FindHandle(a)->fcb, FindHandle(b)->fcb);
    ASSERT_EQ(0, ORK_setpos(a, 2));
    EXPECT_EQ(0, ORK_getpos(b));
    EXPECT_EQ(0, ORK_close(a));
    EXPECT_EQ(KeyAndRecord(0, "rec0-a", 16), Read(b, ORK_READ_SAME));
    EXPECT_EQ(-1, ORK_close(a)) << "a closed handle is gone";
}

TEST_F(IndexedTest, AnotherWritersAppendsAreSeen) {
    ORK_HANDLE reader = Make(Letters(2));
    ORK_ENV other = ORK_AllocEnv();
    ORK_HANDLE writer = Open(0, other);
    ASSERT_EQ(0, Write(writer, "appended", "2"));
    // The reader's count is still 2; record 2 is there now, and "0..count"
    // lets it be read (Read step 4).
    EXPECT_EQ(2, ORGetEnvMode(reader, -4));
    ASSERT_FALSE(Read(reader, 0, 1).empty());
    EXPECT_EQ(KeyAndRecord(2, "appended", 16), Read(reader, ORK_READ_NEXT));
    EXPECT_EQ("", Read(reader, ORK_READ_NEXT));
    EXPECT_EQ(4, ORK_geterrno(reader));
    // A write re-reads the header: key 2 replaces, key 3 appends.
    EXPECT_EQ(-1, Write(reader, "too far", "4"));
    EXPECT_EQ(4, ORK_geterrno(reader));
    EXPECT_EQ(3, ORGetEnvMode(reader, -4));
    EXPECT_EQ(0, Write(reader, "fourth", "3"));
    EXPECT_EQ(4, ORGetEnvMode(reader, -4));
    ORK_DeAllocEnv(other);
}

// Slot 18 is the generic restricted read: it reads through this driver's
// Read and takes the eight key digits as the current key.
TEST_F(IndexedTest, RestrictedReadGoesThroughTheIndexedRead) {
    // Records hold fields split by the default separator 0x8A, and records are 24 bytes, so every
    // read returns 32.
    IndexedRecipe recipe = Letters(0, 24);
    recipe.records = {std::string("alpha\x8A") + "10", std::string("beta\x8A") + "20", std::string("gamma\x8A") + "30"};
    ORK_HANDLE h = Make(recipe);
    char buffer[64];
    char key[16] = {};
    int32_t keyLength = -1;
    ASSERT_EQ(0, ORK_seek(h, "1", 1, 1));
    // Read at the current record 1, the restricted read returns the eight key digits of that
    // record as the key, and keyLength is set to 8.
    EXPECT_EQ(32, ORK_RestrictedRead(h, buffer, sizeof buffer, ORK_READ_SAME, key, &keyLength, "", 0, 0));
    EXPECT_EQ(8, keyLength);
    EXPECT_EQ("00000001", std::string(key, 8));
    EXPECT_EQ(KeyAndRecord(1, "beta\x8A" "20", 24), std::string(buffer, 32));

    // Field 2 (after the first 0x8A) equal to "30": record 2.
    ORK_RESTRICTION condition = {2, 0, 2, ORK_OP_EQUAL, 0, 2, 0, "30"};
    ASSERT_EQ(0, ORK_PutRestrictInfo(h, 0, &condition));
    ASSERT_EQ(0, ORK_seek(h, "", 0, 1));
    EXPECT_EQ(32, ORK_RestrictedRead(h, buffer, sizeof buffer, ORK_READ_SAME, key, &keyLength, "99999999", 8,
                                     ORK_RESTRICT_APPLY));
    EXPECT_EQ("00000002", std::string(key, 8));
    // Past the last match the call returns -4, not -1.
    EXPECT_EQ(-4, ORK_RestrictedRead(h, buffer, sizeof buffer, ORK_READ_NEXT, key, &keyLength, "99999999", 8,
                                     ORK_RESTRICT_APPLY))
        << "the end of the file ends the range";
}

// Record locks: a read with 0x1000 keeps its record locked against other
// environments (which hold their own operating-system locks).
class IndexedLockTest : public IndexedTest {
  protected:
    // The rival opens the same file in a second environment, whose locks are separate from those
    // of env.
    void SetUp() override {
        h = Make(Letters(4));
        other = ORK_AllocEnv();
        ASSERT_EQ(0, ORSetEnvMode(other, 3, 4)) << "other: do not wait for busy records";
        rival = Open(0, other);
    }
    void TearDown() override {
        ORK_DeAllocEnv(other);
        IndexedTest::TearDown();
    }
    // What the rival's write of record n answers: 0, or its error number.
    int32_t RivalWrites(int n) {
        std::string key = std::to_string(n);
        return Write(rival, "rival", key) == 0 ? 0 : ORK_geterrno(rival);
    }
    ORK_HANDLE h = 0;
    ORK_ENV other = 0;
    ORK_HANDLE rival = 0;
};

TEST_F(IndexedLockTest, PlainReadsTakeNoLock) {
    ASSERT_FALSE(Read(h, 0, 1).empty());
    EXPECT_EQ(0, RivalWrites(1));
}

TEST_F(IndexedLockTest, ReadWithLockBitKeepsTheRecordLocked) {
    // Record 1 is read and locked.
    ASSERT_FALSE(Read(h, ORK_READ_LOCK, 1).empty());
    EXPECT_EQ(23, RivalWrites(1));
    EXPECT_EQ(0, RivalWrites(2)) << "only that record";
    ASSERT_FALSE(Read(h, ORK_READ_NEXT | ORK_READ_LOCK).empty()) << "record 2, now locked too";
    EXPECT_EQ(23, RivalWrites(1)) << "kept locks survive later locks";
    EXPECT_EQ(23, RivalWrites(2));
    // The lock holder itself may write the locked record; a write releases
    // every kept lock.
    EXPECT_EQ(0, Write(h, "mine", "1"));
    EXPECT_EQ(0, RivalWrites(1));
    EXPECT_EQ(0, RivalWrites(2));
}

TEST_F(IndexedLockTest, UnlockRecordReleasesOneKeptLock) {
    ASSERT_FALSE(Read(h, ORK_READ_LOCK, 1).empty());
    ASSERT_FALSE(Read(h, ORK_READ_LOCK, 3).empty());
    // Record 3 is released; record 1 is still held.
    EXPECT_EQ(0, ORK_UnlockRecord(h, 0)) << "0: the current record, 3";
    EXPECT_EQ(0, RivalWrites(3));
    EXPECT_EQ(23, RivalWrites(1));
    // Record n starts at 512 + 16 * n, so 528 names record 1.
    EXPECT_EQ(0, ORK_UnlockRecord(h, 512 + 16 * 1)) << "by offset";
    EXPECT_EQ(0, RivalWrites(1));
    // 544 is record 2, which has no kept lock, and the call still returns 0.
    EXPECT_EQ(0, ORK_UnlockRecord(h, 512 + 16 * 2)) << "nothing kept there: nothing happens";
}

TEST_F(IndexedLockTest, UnlockAllBitReleasesKeptLocksFirst) {
    ASSERT_FALSE(Read(h, ORK_READ_LOCK, 1).empty());
    // Record 1 is released, then record 2 is locked.
    ASSERT_FALSE(Read(h, ORK_READ_LOCK | ORK_READ_UNLOCK_ALL, 2).empty());
    EXPECT_EQ(0, RivalWrites(1));
    EXPECT_EQ(23, RivalWrites(2)) << "the new lock is taken after the release";
    // A plain read with only the unlock-all bit releases record 2 and takes no new lock.
    ASSERT_FALSE(Read(h, ORK_READ_SAME | ORK_READ_UNLOCK_ALL, 0).empty());
    EXPECT_EQ(0, RivalWrites(2));
}

TEST_F(IndexedLockTest, BusyRecordRefusesTheLockingRead) {
    // The rival holds record 2, and env is set below not to wait for it either.
    ASSERT_FALSE(Read(rival, ORK_READ_LOCK, 2).empty());
    ASSERT_EQ(0, ORSetEnvMode(env, 3, 4));
    EXPECT_EQ("", Read(h, ORK_READ_LOCK, 2));
    EXPECT_EQ(23, ORK_geterrno(h));
    // Without the lock bit the read goes through, but the write is refused with 23 until the
    // rival's handle closes.
    EXPECT_EQ(KeyAndRecord(2, "rec2-c", 16), Read(h, ORK_READ_SAME, 2)) << "a plain read is not refused";
    EXPECT_EQ(-1, Write(h, "x", "2"));
    EXPECT_EQ(23, ORK_geterrno(h));
    ASSERT_EQ(0, ORK_close(rival));
    EXPECT_EQ(0, Write(h, "x", "2")) << "closing releases the kept locks";
}

TEST_F(IndexedLockTest, FailedLockingReadLeavesNoLock) {
    // Record 4 equals the count of 4, so the locking read fails with error 4 and takes no lock,
    // and the rival's write of key 4 appends it.
    ASSERT_EQ("", Read(h, ORK_READ_LOCK, 4)) << "record 4 is not in the file";
    EXPECT_EQ(4, ORK_geterrno(h));
    EXPECT_EQ(0, RivalWrites(4)) << "the rival can append it";
}

TEST_F(IndexedLockTest, LocksOnlyWhereAsked) {
    // Even with env's mode 3 set to 1, a read with the lock bit still locks its record.
    ASSERT_EQ(0, ORSetEnvMode(env, 3, 1));
    ASSERT_FALSE(Read(h, ORK_READ_LOCK, 1).empty());
    EXPECT_EQ(23, RivalWrites(1)) << "0x1000 asks for the lock";
}

} // namespace
} // namespace orx::test
