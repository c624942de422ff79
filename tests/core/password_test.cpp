// The "EXT" password entry: the checksum check at open and ORK_SetPswd.
#include "helpers/fake_driver.h"
#include "helpers/temp_dir.h"

#include "core/password.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>

namespace orx::test {
namespace {

// Builds dictionary records by hand in the fake driver's block, runs CheckFilePassword against
// them and ORK_SetPswd to write them, then reads back the handle's mode, cipher and access fields.
// Each record is a row of items, each a length byte followed by its bytes. An "EXT" entry holds
// the name, two access bytes, a mode byte followed by the password XORed with 0x6B, and a
// checksum, high byte first, over that third item and kIdentity. The fixture opens one file per
// test, and Check clears the handle's mode and cipher before each call, so the cases in one loop
// don't see each other's results.
const uint8_t kIdentity[4] = {0x54, 0x49, 0x47, 0x52};

// The count is held in one byte, so an item encodes its length correctly only up to 255 bytes;
// "EXT" becomes 03 'E' 'X' 'T'.
std::vector<uint8_t> Item(const std::string &bytes) {
    std::vector<uint8_t> item(1 + bytes.size());
    item[0] = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), item.begin() + 1);
    return item;
}

// The stored form of a password: each byte XORed with 0x6B, so applying it twice gives the text
// back; 'a' (0x61) becomes 0x0A.
std::string Masked(const std::string &password) {
    std::string stored;
    for (char c : password)
        stored += static_cast<char>(c ^ 0x6B);
    return stored;
}

// An "EXT" entry: name, access bytes, mode + masked password, checksum.
std::vector<uint8_t> ExtEntry(uint8_t mode, const std::string &password, bool goodChecksum = true) {
    // For "tiger42" this is 8 bytes, the mode and seven masked characters; the checksum covers
    // exactly these bytes.
    std::string third = std::string(1, static_cast<char>(mode)) + Masked(password);
    uint16_t sum = PasswordChecksum(reinterpret_cast<const uint8_t *>(third.data()), static_cast<uint8_t>(third.size()),
                                    kIdentity);
    // Flipping the lowest bit makes the stored checksum disagree with the one the check computes,
    // while every other item stays valid.
    if (!goodChecksum)
        sum ^= 1;
    std::vector<uint8_t> entry;
    // The access bytes 00 07 need an explicit length because of the NUL; the check copies them
    // into passwordAccess, which ModesWithAndWithoutThePassword expects to be 0x0007.
    for (const std::string &item : {std::string("EXT"), std::string("\x00\x07", 2), third,
                                    std::string{static_cast<char>(sum >> 8), static_cast<char>(sum & 0xFF)}}) {
        std::vector<uint8_t> bytes = Item(item);
        entry.insert(entry.end(), bytes.begin(), bytes.end());
    }
    return entry;
}

class PasswordTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env = ORK_AllocEnv();
        h = ORK_OpenExt(env, dir.Write("p.dat", FileWithMagic("[Orxkey]")).c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
    }
    void TearDown() override { ORK_DeAllocEnv(env); }

    // Resets mode and cipher so each call starts like a freshly opened handle; a null password is
    // passed with length 0.
    int32_t Check(const char *password) {
        Handle &handle = *FindHandle(h);
        handle.mode = 0;
        handle.fcb->cipher.reset();
        return CheckFilePassword(handle, password, password ? static_cast<int32_t>(strlen(password)) : 0, kIdentity);
    }
    bool ReadOnly() { return FindHandle(h)->mode & kModeReadOnly; }
    // A cipher that exists but has a negative startIndex counts as off, which is what
    // CipherWithStoredFirstByteZeroIsOff expects.
    bool Enciphered() { return FindHandle(h)->fcb->cipher && FindHandle(h)->fcb->cipher->startIndex >= 0; }

    // Declared first, so it is constructed before SetUp runs and destroyed after the other
    // members.
    FakeFormat1Driver fake;
    TempDir dir;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0;
};

TEST_F(PasswordTest, ModesWithAndWithoutThePassword) {
    struct Case {
        uint8_t mode;
        const char *given;
        int32_t result;
        bool readOnly;
        bool enciphered;
    };
    // Modes 0 and 2 refuse anything but the exact password with 31, whether it is missing, a
    // prefix or one character longer; modes 1 and 3 accept a missing or wrong password (even a
    // different case) but open read-only; modes 2 and 3 switch the cipher on.
    const Case cases[] = {
        {0, "tiger42", 0, false, false}, {0, nullptr, 31, false, false},  {0, "tiger4", 31, false, false},
        {0, "tiger421", 31, false, false}, {1, "tiger42", 0, false, false}, {1, nullptr, 0, true, false},
        {1, "TIGER42", 0, true, false},  {2, "tiger42", 0, false, true},  {2, "wrong", 31, false, false},
        {3, "tiger42", 0, false, true},  {3, nullptr, 0, true, true},
    };
    for (const Case &c : cases) {
        // The entry is the second record, so the check has to pass over the "TABLE" record to find
        // it.
        FakeBlockOf(h).dictionary = {{1, Item("TABLE")}, {2, ExtEntry(c.mode, "tiger42")}};
        EXPECT_EQ(c.result, Check(c.given)) << "mode " << int(c.mode) << " given " << (c.given ? c.given : "none");
        if (c.result == 0) {
            EXPECT_EQ(c.readOnly, ReadOnly()) << "mode " << int(c.mode);
            EXPECT_EQ(c.enciphered, Enciphered()) << "mode " << int(c.mode);
            EXPECT_EQ(0x0007, FindHandle(h)->passwordAccess);
        }
    }
}

TEST_F(PasswordTest, ChecksumMismatchFailsWhateverIsGiven) {
    // Mode 1 would accept even a missing password, so the 31 here comes from the checksum alone.
    FakeBlockOf(h).dictionary = {{1, ExtEntry(1, "tiger42", false)}};
    EXPECT_EQ(31, Check("tiger42"));
    EXPECT_EQ(31, Check(nullptr));
}

TEST_F(PasswordTest, NoPasswordEntry) {
    FakeBlockOf(h).dictionary = {{1, Item("TABLE")}};
    // With no "EXT" record, or with no records at all, any password passes and the handle stays
    // writable.
    EXPECT_EQ(0, Check(nullptr));
    EXPECT_FALSE(ReadOnly());
    FakeBlockOf(h).dictionary = {};
    EXPECT_EQ(0, Check("anything"));
}

TEST_F(PasswordTest, CipherWithStoredFirstByteZeroIsOff) {
    // 'k' is 0x6B, so the masked first byte of "kiwi" is zero.
    FakeBlockOf(h).dictionary = {{1, ExtEntry(2, "kiwi")}};
    EXPECT_EQ(0, Check("kiwi"));
    EXPECT_FALSE(Enciphered());
}

TEST_F(PasswordTest, DamagedEntriesAreReadSafely) {
    // Item lengths that run past the record, and an entry named EXT with
    // fewer items than asked for.
    FakeBlockOf(h).dictionary = {{1, {3, 'E', 'X', 'T', 200, 1, 2}}, {2, {3, 'E', 'X', 'T'}}};
    // Neither damaged record is taken as a password entry, so a missing password passes.
    EXPECT_EQ(0, Check(nullptr));
    uint8_t out[4];
    // The lookup by name finds no usable "EXT" item and returns -1 instead of reading past either
    // record.
    EXPECT_EQ(-1, LookupDictionaryItem(*FindHandle(h), "EXT", 3, out, sizeof out));
}

TEST_F(PasswordTest, SetPswdWritesTheEntryTheCheckReads) {
    char password[] = "abc";
    // Mode 1 and a three-character password.
    EXPECT_EQ(0, ORK_SetPswd(h, password, 3, 1));
    EXPECT_EQ(Masked("abc"), std::string(password)) << "the caller's buffer is converted in place";
    // An empty dictionary gets an empty first record, and the entry after it
    // where the check starts reading: name, no access bits, the password.
    std::vector<uint8_t> expected = Item("EXT");
    // Access bytes 00 00, then the mode byte 1 followed by the masked text.
    for (const std::string &item : {std::string("\0\0", 2), std::string("\x01") + Masked("abc")}) {
        std::vector<uint8_t> bytes = Item(item);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    EXPECT_TRUE(FakeBlockOf(h).dictionary.at(0).empty());
    EXPECT_EQ(expected, FakeBlockOf(h).dictionary.at(1));

    // An entry named EXT after other records, with an empty item 3.
    FakeBlockOf(h).dictionary = {{0, Item("T")}, {1, Item("TABLE")}, {2, {3, 'E', 'X', 'T', 2, 0, 7, 0}}};
    char second[] = "xy";
    EXPECT_EQ(0, ORK_SetPswd(h, second, 2, 3));
    // Only item 3 changes: length 3, mode 3, then the two masked bytes; the name and the access
    // bytes 0 7 are kept.
    std::vector<uint8_t> replaced = {3, 'E', 'X', 'T', 2, 0, 7, 3, 3};
    replaced.push_back('x' ^ 0x6B);
    replaced.push_back('y' ^ 0x6B);
    EXPECT_EQ(replaced, FakeBlockOf(h).dictionary.at(2));
    EXPECT_EQ(Item("TABLE"), FakeBlockOf(h).dictionary.at(1)) << "other records stay as they are";

    char third[] = "zz";
    EXPECT_EQ(50, ORK_SetPswd(h, third, 2, 1)) << "a password is already set";
    EXPECT_EQ(replaced, FakeBlockOf(h).dictionary.at(2));
    // The header locks taken by all three calls, the refused one included, are matched by as many
    // unlocks.
    EXPECT_EQ(Counters().headerLocks, Counters().headerUnlocks);
}

} // namespace
} // namespace orx::test
