// Format-1 reads at the edges: positions after open, failed seeks, password
// modes, another writer changing the file, and damaged files.
#include "helpers/made_file.h"
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "core/errors.h"
#include "format1/check.h"
#include "format1/format1.h"

#include <orxio/orxio.h>

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace orx::test {
namespace {

// SharedFixture reads from the shared fixtures directory and OwnFixture from this project's
// format1 data directory; each returns the whole file as a string image, which a test can patch in
// memory before Open writes it out.
std::string SharedFixture(const std::string &name) { return FileContents(TestDataDir() + "/fixtures/format1/" + name); }
std::string OwnFixture(const std::string &name) { return FileContents(std::string(ORXIO_TEST_DATA_DIR) + "/format1/data/" + name); }


// Overwrites bytes.size() bytes starting at offset. An empty bytes string leaves the image
// unchanged, which is why the damaged-file cases cut the header short with resize instead.
void Patch(std::string &image, size_t offset, const std::string &bytes) { image.replace(offset, bytes.size(), bytes); }

// All handles come from env, which TearDown frees; several tests never call ORK_close on theirs.
// Every call to Open rewrites the same f.dat in the test's own directory.
class Format1Edges : public ::testing::Test {
  protected:
    void TearDown() override { ORK_DeAllocEnv(env); }

    // The password length passed is strlen(password), so a password with an embedded zero byte
    // cannot be given here. The open error goes to lastOpenError and the handle is returned
    // unchanged, so a failed open yields -1 for callers to compare.
    ORK_HANDLE Open(const std::string &image, const char *password = nullptr, int32_t flags = 0) {
        std::string path = dir.Write("f.dat", image);
        int32_t error = 0;
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), password, password ? static_cast<int32_t>(strlen(password)) : 0,
                                   flags, &error);
        lastOpenError = error;
        return h;
    }

    // One ORK_read into a 4096-byte buffer. Any negative result, including -2 for a short buffer,
    // becomes "error N" with the handle's error number, so callers compare text rather than
    // lengths.
    std::string Read(ORK_HANDLE h, int32_t mode) {
        char buffer[4096];
        int32_t n = ORK_read(h, buffer, sizeof buffer, mode);
        return n < 0 ? "error " + std::to_string(ORK_geterrno(h)) : std::string(buffer, n);
    }

    // Reads every record of key 0 forwards: the first error met, or "end".
    std::string ScanForError(ORK_HANDLE h) {
        // The 100000 cap turns a walk that never ends into "endless" instead of a hang. Error 4
        // ends the key and maps to "end"; any other error stops the scan at once.
        for (int i = 0; i < 100000; ++i) {
            std::string got = Read(h, ORK_READ_NEXT);
            if (got == "error 4")
                return "end";
            // rfind with position 0 only matches at the start, so this is a starts-with test.
            if (got.rfind("error ", 0) == 0)
                return got;
        }
        return "endless";
    }

    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    int32_t lastOpenError = 0;
};

// A key whose segments fold or complement their bytes is sought and removed
// by the caller's bytes, which take the stored form first; a key without
// such segments skips that step.
TEST(Format1KeyForms, SeeksAndRemovesTakeTheCallersForm) {
    struct Case {
        const char *name;
        uint16_t flags;
        bool descending;
        const char *sought; // the caller's form of the second record's key
    };
    const Case cases[] = {
        {"plain", 0, false, "abcd0002"},
        {"folded to upper case", 0x0002, false, "aBcD0002"},
        {"descending", 0, true, "abcd0002"},
    };
    // Each case builds its own file in its own TempDir and environment, and frees made.env at the
    // end, so no case sees another's records.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        f1::FilePlan plan;
        plan.maxDataLength = 20;
        plan.primaryKeyLength = 8;
        plan.segments = {{0, 0xFF, 0, 8, c.descending, c.flags}};
        TempDir dir;
        MadeFile made = MakeAndOpen(dir, "f.dat", plan);
        ASSERT_GT(made.h, 0);
        for (const char *key : {"abcd0001", "abcd0002", "abcd0003"})
            ASSERT_EQ(0, ORK_insert(made.h, "data", 4, key, 8));
        // In the folded case the inserted keys and the sought one differ only in letter case. Both
        // take the stored form, so the seek still lands on the second record.
        ASSERT_EQ(0, ORK_seek(made.h, c.sought, 8, 1)) << "error " << ORK_geterrno(made.h);
        char buffer[32];
        // ORK_READ_SAME returns the record at the current position: the 8-byte key area plus 4
        // data bytes gives 12.
        ASSERT_EQ(12, ORK_read(made.h, buffer, sizeof buffer, ORK_READ_SAME));
        EXPECT_EQ("abcd0002data", std::string(buffer, 12));
        EXPECT_EQ(0, ORK_remove(made.h, c.sought, 8)) << "error " << ORK_geterrno(made.h);
        // The removed key is no longer found, and the count drops from 3 to 2.
        EXPECT_EQ(-1, ORK_seek(made.h, c.sought, 8, 1));
        EXPECT_EQ(2, ORGetEnvMode(made.h, ORK_QUERY_RECORD_COUNT));
        ORK_DeAllocEnv(made.env);
    }
}

TEST_F(Format1Edges, PositionsAfterOpenAndAfterAFailedSeek) {
    ORK_HANDLE h = Open(SharedFixture("slot_onekey.dat"));
    ASSERT_GT(h, 0);
    // Right after open the position is before the first record, so a backward read ends at once
    // with error 4.
    EXPECT_EQ("error 4", Read(h, ORK_READ_PREVIOUS)) << "nothing before the first record";
    EXPECT_EQ(0u, Read(h, ORK_READ_NEXT).rfind("A", 0));
    // A failed seek reports error 3 but still leaves the position where "AZ" would sort. The next
    // read therefore gives BAKER and the previous read gives ADAMS.
    EXPECT_EQ(-1, ORK_seek(h, "AZ", 2, 1));
    EXPECT_EQ(3, ORK_geterrno(h));
    EXPECT_EQ(0u, Read(h, ORK_READ_NEXT).rfind("BAKER", 0)) << "the next greater key follows a failed seek";
    EXPECT_EQ(0u, Read(h, ORK_READ_PREVIOUS).rfind("ADAMS", 0));
    EXPECT_EQ(-1, ORK_seek(h, "A", 1, 3)) << "key 3 does not exist";
    EXPECT_EQ(6, ORK_geterrno(h));
    // An over-long value is refused with error 7, not treated as a miss with error 3.
    EXPECT_EQ(-1, ORK_seek(h, "ABCDEFGHIJKLMNOP", 16, 1));
    EXPECT_EQ(7, ORK_geterrno(h));
    char buffer[4];
    EXPECT_EQ(-1, ORK_ExtReadDirect(h, buffer, sizeof buffer, 0, 0, 0)) << "reading by address 0";
    EXPECT_EQ(17, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_ExtReadDirect(h, buffer, sizeof buffer, ORK_READ_SAME, -1, 0));
    EXPECT_EQ(32, ORK_geterrno(h));
}

TEST_F(Format1Edges, NullBufferAndShortBuffer) {
    ORK_HANDLE h = Open(SharedFixture("slot_onekey.dat"));
    ASSERT_GT(h, 0);
    ASSERT_EQ(0, ORK_seek(h, "BAKER", 5, 1));
    // A null buffer of length 0 returns the record's full length without copying anything. The
    // next line checks that length against a real read.
    const int32_t total = ORK_read(h, nullptr, 0, ORK_READ_SAME);
    EXPECT_EQ(static_cast<int32_t>(Read(h, ORK_READ_SAME).size()), total);
    char small[4];
    // ORK_read is called directly because Read would turn -2 into an error string. A buffer that
    // is too small still receives its first 4 bytes.
    EXPECT_EQ(-2, ORK_read(h, small, sizeof small, ORK_READ_SAME));
    EXPECT_EQ("BAKE", std::string(small, 4));
}

TEST_F(Format1Edges, PasswordModes) {
    // Mode 1: readable by anyone, writable with the password only.
    ORK_HANDLE reader = Open(SharedFixture("dict_password.dat"));
    ASSERT_GT(reader, 0);
    EXPECT_EQ(-1, ORK_write(reader, "data", 4, "P00001", 6));
    EXPECT_EQ(19, ORK_geterrno(reader));
    ORK_HANDLE owner = Open(SharedFixture("dict_password.dat"), "tiger42");
    ASSERT_GT(owner, 0);
    EXPECT_FALSE(FindHandle(owner)->mode & kModeReadOnly);
    // A string that is only a prefix of the password still opens the file, but read-only, so the
    // password check includes its length.
    ORK_HANDLE wrongLength = Open(SharedFixture("dict_password.dat"), "tiger4");
    EXPECT_TRUE(FindHandle(wrongLength)->mode & kModeReadOnly);

    // Mode 0: refused without the right password.
    EXPECT_EQ(-1, Open(OwnFixture("password_refuse.dat")));
    EXPECT_EQ(31, lastOpenError);
    // A longer string that begins with the password is refused too; only the exact password opens.
    EXPECT_EQ(-1, Open(OwnFixture("password_refuse.dat"), "lioness"));
    EXPECT_EQ(31, lastOpenError);
    EXPECT_GT(Open(OwnFixture("password_refuse.dat"), "lion"), 0);
}

TEST_F(Format1Edges, PasswordsSetThroughTheApiProtectTheFile) {
    struct Case {
        int32_t mode;
        int32_t withoutPassword; // open error, or 0 when it opens read-only
    };
    // Open rewrites f.dat from the fixture on each pass, so every mode starts from an unprotected
    // copy.
    for (Case c : {Case{1, 0}, Case{0, 31}, Case{3, 0}}) {
        ORK_HANDLE h = Open(SharedFixture("slot_onekey.dat"));
        ASSERT_GT(h, 0);
        char password[] = "lion4";
        ASSERT_EQ(0, ORK_SetPswd(h, password, 5, c.mode)) << "error " << ORK_geterrno(h);
        ORK_close(h);
        const std::string path = dir.File("f.dat");
        // The verifier is skipped for mode 3.
        if (c.mode < 2) { // the verifier cannot read enciphered blocks
            EXPECT_EQ("clean", VerifyFormat1(path)) << "mode " << c.mode;
        }
        int32_t error = 0;
        ORK_HANDLE stranger = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
        if (c.withoutPassword) {
            EXPECT_EQ(-1, stranger);
            EXPECT_EQ(c.withoutPassword, error);
        } else {
            ASSERT_GT(stranger, 0);
            EXPECT_EQ(-1, ORK_write(stranger, "x", 1, "ZZ", 2));
            EXPECT_EQ(19, ORK_geterrno(stranger)) << "mode " << c.mode;
            ORK_close(stranger);
        }
        // The same error variable is reused from the stranger's open; the ASSERT message reports
        // this open's error.
        ORK_HANDLE owner = ORK_OpenExt(env, path.c_str(), "lion4", 5, 0, &error);
        ASSERT_GT(owner, 0) << "error " << error;
        EXPECT_EQ(0, ORK_write(owner, "x", 1, "ZZ", 2)) << "error " << ORK_geterrno(owner);
        char again[] = "other";
        // Setting a password on a file that already has one gives 50, even with the right password
        // open.
        EXPECT_EQ(50, ORK_SetPswd(owner, again, 5, 1));
        ORK_close(owner);
        if (c.mode == 3) { // enciphered key nodes still read back
            ORK_HANDLE reader = ORK_OpenExt(env, path.c_str(), "lion4", 5, 0, &error);
            // "ZZ" is the record the owner wrote above, so the seek proves that key nodes written
            // in mode 3 read back with the password.
            ASSERT_EQ(0, ORK_seek(reader, "ZZ", 2, 1));
            ORK_close(reader);
        }
    }
}

TEST_F(Format1Edges, DictionaryRecordsAddedAndReplaced) {
    ORK_HANDLE h = Open(SharedFixture("dict_password.dat"), "tiger42");
    ASSERT_GT(h, 0);
    char buffer[300];
    const std::string longer(120, 'L');
    // Entry 0 is replaced with one of a different length. Entry 3 is accepted at most one place
    // beyond the end, while 9 is refused with error 4.
    EXPECT_EQ(0, ORK_dict_add(h, 0, longer.data(), static_cast<int32_t>(longer.size()))) << "replaced, other length";
    EXPECT_EQ(0, ORK_dict_add(h, 3, "appended", 8));
    EXPECT_EQ(0, ORK_dict_add(h, -3, "before", 6));
    EXPECT_EQ(-1, ORK_dict_add(h, 9, "far", 3));
    EXPECT_EQ(4, ORK_geterrno(h)) << "more than one place beyond the end";
    EXPECT_EQ(120, ORK_dict(h, 0, buffer, sizeof buffer));
    EXPECT_EQ(longer, std::string(buffer, 120));
    EXPECT_EQ(8, ORK_dict(h, 3, buffer, sizeof buffer));
    EXPECT_EQ("appended", std::string(buffer, 8));
    EXPECT_EQ(6, ORK_dict(h, -3, buffer, sizeof buffer));
    // After the append, entry 4 does not exist and the read fails with error 3.
    EXPECT_EQ(-1, ORK_dict(h, 4, buffer, sizeof buffer));
    EXPECT_EQ(3, ORK_geterrno(h));
    ORK_close(h);
    EXPECT_EQ("clean", VerifyFormat1(dir.File("f.dat")));
    // Open writes the closed file's own bytes back to f.dat, so this reopens the file as changed
    // and the password still opens it.
    EXPECT_GT(Open(FileContents(dir.File("f.dat")), "tiger42"), 0) << "the password entry survives";
}

TEST_F(Format1Edges, AnotherWriterIsNoticedByTheChangeCounter) {
    std::string image = SharedFixture("block_compress.dat");
    ORK_HANDLE h = Open(image);
    ASSERT_GT(h, 0);
    ASSERT_EQ(0, ORK_seek(h, "ABC", 3, 1));
    ASSERT_EQ("ABC", Read(h, ORK_READ_SAME).substr(0, 3));
    // Another writer changes the primary key area bytes of this record in
    // its data block (the record at 1538: block 1536, slot 2).
    const std::string path = dir.File("f.dat");
    // The data block is 1024 bytes and starts at 1536.
    const auto &block = image.substr(1536, 1024);
    // The two bytes at block offsets 10 and 11, read high byte first, give the slot's offset
    // measured from block byte 6. For example, bytes 0x00 0x40 give part = 1536 + 6 + 64 = 1606,
    // and the key area "ABC" starts one byte later at 1607.
    const size_t part = 1536 + 6 + ((uint8_t(block[6 + 4]) << 8) | uint8_t(block[6 + 5]));
    ASSERT_EQ("ABC", image.substr(part + 1, 3));
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(part + 1));
    file.write("XYZ", 3);
    // The write is flushed so the open handle's next read of the file sees it.
    file.flush();
    // Data blocks not in the cache are read from the file itself, so without
    // a new counter the change may or may not show; with one it must.
    file.seekp(36);
    // Byte 36 is bumped by one, wrapping as a char; Read with ORK_READ_SAME must then drop the
    // cache and return the new bytes.
    const char counter = static_cast<char>(image[36] + 1);
    file.write(&counter, 1);
    file.flush();
    EXPECT_EQ("XYZ", Read(h, ORK_READ_SAME).substr(0, 3)) << "a new counter drops the cache";
}

// A writer killed between the two header writes of a commit leaves the
// commit-in-progress bit set. Such a file still opens (its counter is not
// trusted: the open reads the header again under the lock), reads, takes
// writes and stays valid.
TEST_F(Format1Edges, AnInterruptedCommitLeavesTheFileUsable) {
    std::string image = SharedFixture("block_compress.dat");
    // Sets 0x20 in header byte 255, the commit-in-progress bit the test's comment describes.
    image[255] = static_cast<char>(image[255] | 0x20);
    ORK_HANDLE h = Open(image);
    ASSERT_GT(h, 0) << "error " << lastOpenError;
    // The return value is ignored: whether or not an empty value is stored, the READ_NEXT scan
    // then starts from the first record.
    ORK_seek(h, "", 0, 1);
    EXPECT_EQ("end", ScanForError(h));
    const std::string data = "written after the interrupted commit";
    ASSERT_EQ(0, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), "NEWKEY", 6));
    ASSERT_EQ(0, ORK_seek(h, "NEWKEY", 6, 1));
    // "NEWKEY" is 6 bytes but fills an 8-byte key area, so the data starts at offset 8.
    EXPECT_EQ(data, Read(h, ORK_READ_SAME).substr(8)); // behind the 8-byte key area
    ASSERT_EQ(0, ORK_close(h));
    EXPECT_EQ("clean", VerifyFormat1(dir.File("f.dat")));
}

TEST_F(Format1Edges, DamagedFilesGiveErrorNumbers) {
    const std::string slot = SharedFixture("slot_onekey.dat");
    const std::string block = SharedFixture("block_compress.dat");
    struct Case {
        const char *what;
        const std::string *image;
        size_t offset;
        std::string bytes;
        std::string expected; // at open ("open N") or on the scan
    };
    const Case cases[] = {
        {"block size code above 127", &slot, 240, "\x80", "open 5"},
        {"negative primary key area", &slot, 18, "\xFF\xFF", "open 5"},
        {"header cut short", &slot, 0, "", "open 5"},
        {"root node names another address", &slot, 513, std::string("\x00\x00\x02\x01", 4), "error 11"},
        {"root is no key node", &slot, 512, "\x80", "error 11"},
        {"node count beyond capacity", &slot, 517, "\xFF", "error 10"},
        {"node with no entries", &slot, 517, std::string("\x00", 1), "error 10"},
        {"root address 0 in the middle of nowhere", &slot, 40, std::string("\x00\x00\x01\x00", 4), "error 11"},
        {"deleted slot under a key", &slot, 2878, "\xFF", "error 11"},
        {"record length beyond the slot", &slot, 2878 + 11, "\x7F\xFF", "error 27"},
        {"data block slot offset beyond the block", &block, 1536 + 6 + 2, "\x7F\xFF", "error 9"},
        {"root in a segment that does not exist", &block, 40, std::string("\x00\x00\x1B\x00", 4) /* 6656 + 0x100 */, "error 28"},
    };
    for (const Case &c : cases) {
        // Each case patches a fresh copy of its base image; an empty bytes string instead cuts the
        // image to 100 bytes.
        std::string image = *c.image;
        if (c.bytes.empty())
            image.resize(100);
        else
            Patch(image, c.offset, c.bytes);
        ORK_HANDLE h = Open(image);
        // A refused open is reported as "open N". Otherwise the scan runs from the position open
        // leaves, before the first record, so damage anywhere in key 0 shows.
        std::string got = h == -1 ? "open " + std::to_string(lastOpenError) : ScanForError(h);
        EXPECT_EQ(c.expected, got) << c.what;
        if (h != -1)
            ORK_close(h);
    }
}

TEST_F(Format1Edges, KeptHeaderLocksAreGivenUpByTheReleaseThread) {
    std::string path = dir.Write("kept.dat", SharedFixture("dict_password.dat"));
    ASSERT_EQ(0, ORSetEnvMode(env, 1, 1));
    ORK_ENV other = ORK_AllocEnv();
    // The waiter is opened before the keeper takes the header.
    ASSERT_EQ(0, ORSetEnvMode(other, 3, 0x4 | 0x8)); // do not wait for a busy header
    ORK_HANDLE waiter = ORK_OpenExt(other, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(waiter, 0);
    ORK_HANDLE keeper = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(keeper, 0);
    char entry[256];
    // After this read the keeper still holds the header lock, so the waiter's read fails at once
    // with error 38 instead of waiting.
    ASSERT_GT(ORK_dict(keeper, 1, entry, sizeof entry), 0);
    EXPECT_TRUE(FindHandle(keeper)->fcb->state & f1::kStateHeaderLocked) << "kept after the call";
    EXPECT_EQ(-1, ORK_dict(waiter, 1, entry, sizeof entry));
    EXPECT_EQ(38, ORK_geterrno(waiter));
    int32_t result = -1;
    // Polls up to 40 times at 100 ms, about four seconds, with no further call on the keeper.
    // Success can only come from the keeper's release thread giving up the lock.
    for (int i = 0; i < 40 && result < 0; ++i) {
        platform::SleepMilliseconds(100);
        result = ORK_dict(waiter, 1, entry, sizeof entry);
    }
    EXPECT_GT(result, 0) << "the keeper's release thread let the header go";
    ORK_DeAllocEnv(other);
}

TEST_F(Format1Edges, CheckReportsDamage) {
    std::string image = SharedFixture("slot_onekey.dat");
    // Swap the first two entries of the root leaf (entry width 15 at 518).
    std::string first = image.substr(518, 15), second = image.substr(533, 15);
    Patch(image, 518, second);
    Patch(image, 533, first);
    ORK_HANDLE h = Open(image);
    ASSERT_GT(h, 0);
    std::vector<std::string> problems = f1::CheckFile(f1::AsFormat1(*FindHandle(h)));
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(std::string::npos, problems.front().find("out of order")) << problems.front();
}

// A record written with an empty primary key has an empty key 0 value: an
// entry like any other, not damage.
TEST_F(Format1Edges, CheckAcceptsAnEmptyPrimaryKey) {
    ORK_HANDLE h = Open(OwnFixture("empty_slot_data.dat"));
    ASSERT_GT(h, 0);
    ASSERT_EQ(0, ORK_insert(h, "data", 4, "", 0)) << "error " << ORK_geterrno(h);
    std::vector<std::string> problems = f1::CheckFile(f1::AsFormat1(*FindHandle(h)));
    // The streamed message runs only when the check fails, so problems.front() is never called on
    // an empty vector.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

TEST_F(Format1Edges, BlockAddressZeroAndRawReadMode) {
    ORK_HANDLE h = Open(SharedFixture("block_compress.dat"));
    ASSERT_GT(h, 0);
    auto &handle = f1::AsFormat1(*FindHandle(h));
    try {
        // Reading block address 0 must raise a RaisedError with number 20 instead of returning
        // data.
        f1::ReadBlock(handle, 0, f1::kAnyBlock);
        ADD_FAILURE() << "block address 0 was read";
    } catch (const RaisedError &raised) {
        EXPECT_EQ(20, raised.number);
    }
    // Raw read mode walks the data blocks in physical order.
    ASSERT_EQ(0, ORK_seek(h, "", 0, -1000));
    int records = 0;
    while (Read(h, ORK_READ_NEXT).rfind("error", 0) != 0)
        ++records;
    EXPECT_EQ(74, records);
    EXPECT_EQ("error 4", Read(h, ORK_READ_NEXT));
    EXPECT_EQ(1, ORK_RawReadMode(h, 0));

    ORK_HANDLE slots = Open(SharedFixture("slot_onekey.dat"));
    // The slot-model file refuses raw read mode with error 6.
    EXPECT_EQ(-1, ORK_seek(slots, "", 0, -1000)) << "no raw read mode in the slot model";
    EXPECT_EQ(6, ORK_geterrno(slots));
}

} // namespace
} // namespace orx::test
