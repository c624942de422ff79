// Restricted reads over the in-memory driver: storing conditions, the
// generic scan with its limit key, fields and comparisons, and the first
// read with its request packet.
#include "helpers/api_names.h"
#include "helpers/memory_driver.h"
#include "helpers/temp_dir.h"

#include "core/read_first_packet.h"
#include "core/restrict.h"
#include "format1/face.h"

#include <orxio/orxio.h>

#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace orx::test {
namespace {

// Tests ORK_PutRestrictInfo, ORK_RestrictedRead, ORK_read_ODBC and ORK_read_FIRST, mostly on a
// MemoryDriver file whose records the tests place directly, and at the end on format-1 files built
// from a layout. Conditions are stored in numbered slots on the handle. A restricted read then
// reads in the given mode and tests each record against the filled slots in order, reading on past
// rejected records until one passes, its key lies beyond the limit key, or the file ends. Read,
// Scan and ScanFrom wrap the call and record the key buffer and the last result, and the Packet
// builder writes the big-endian request packets that ParseReadFirstPacket and ORK_read_FIRST take.
const std::string kSep = "\x8A";

// The texts joined by a separator.
std::string Fields(const std::vector<std::string> &texts, const std::string &separator = kSep) {
    // Puts the separator only between texts: {"12", "345"} gives "12", kSep, "345".
    std::string joined;
    for (size_t i = 0; i < texts.size(); ++i)
        joined += (i ? separator : "") + texts[i];
    return joined;
}

// result is a record length or a negative code; key holds at most the first 64 of keyLength bytes.
struct ReadResult {
    int32_t result;
    std::string key; // as the key buffer holds it, keyLength bytes
    int32_t keyLength;
};

class RestrictedRead : public ::testing::Test {
  protected:
    void SetUp() override {
        env_ = ORK_AllocEnv();
        h_ = ORK_OpenExt(env_, dir_.Write("f.dat", FileWithMagic("[Orxkey]")).c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h_, 0);
    }
    void TearDown() override { ORK_DeAllocEnv(env_); }

    MemoryFile &File() { return MemoryFileOf(h_); }

    // Fills the record in its field order: field, offset, maxLength, op, decimals, value length, a
    // 0 the tests never vary, and the value pointer; maxLength is 20 unless given.
    int32_t Put(int32_t slot, int32_t field, int32_t op, const std::string &value, int32_t offset = 0,
                int32_t maxLength = 20, int32_t decimals = 0) {
        ORK_RESTRICTION r{field, offset, maxLength, op, decimals, static_cast<int32_t>(value.size()), 0,
                          value.data()};
        return ORK_PutRestrictInfo(h_, slot, &r);
    }

    ReadResult Read(int32_t mode, const std::string &limit = "", int32_t flags = ORK_RESTRICT_APPLY) {
        char key[64];
        // Prefilling the key with 'Z' and keyLength with -99 shows which bytes, and whether the
        // length, the read wrote.
        std::memset(key, 'Z', sizeof key);
        int32_t keyLength = -99;
        int32_t result = ORK_RestrictedRead(h_, record_, sizeof record_, mode, key, &keyLength, limit.data(),
                                            static_cast<int32_t>(limit.size()), flags);
        // A negative keyLength gives an empty key, and one over 64 is clipped to the buffer.
        size_t shown = keyLength > 0 ? static_cast<size_t>(keyLength) : 0;
        return {result, std::string(key, std::min(shown, sizeof key)), keyLength};
    }

    // Reads on until the scan ends; returns the keys of the records read and
    // leaves the last result in last_.
    std::vector<std::string> Scan(const std::string &limit = "", int32_t flags = ORK_RESTRICT_APPLY) {
        std::vector<std::string> keys;
        // The guard of 100 reads turns a scan that never ends into a failure instead of a hang.
        for (int guard = 0; guard < 100; ++guard) {
            ReadResult read = Read(ORK_READ_NEXT, limit, flags);
            last_ = read.result;
            // -2 is returned for a record that did not fit the buffer, as in
            // ComparisonsStayInsideTheBytesTheReadReturned, so it still counts as a record read.
            if (read.result < 0 && read.result != -2)
                return keys;
            keys.push_back(read.key);
        }
        ADD_FAILURE() << "the scan does not end";
        return keys;
    }

    // Seeks a key, reads the record there and scans on.
    std::vector<std::string> ScanFrom(const std::string &seekKey, const std::string &limit = "") {
        // Seeking the empty key on key 1 positions before the first record, so ORK_READ_SAME
        // starts the scan at the start of the file.
        ORK_seek(h_, seekKey.data(), static_cast<int32_t>(seekKey.size()), 1);
        // ORK_READ_SAME tests the record the seek positioned on, and reads on to the next one that
        // passes if it is rejected.
        ReadResult first = Read(ORK_READ_SAME, limit);
        last_ = first.result;
        if (first.result < 0 && first.result != -2)
            return {};
        std::vector<std::string> keys{first.key};
        std::vector<std::string> rest = Scan(limit);
        keys.insert(keys.end(), rest.begin(), rest.end());
        return keys;
    }

    MemoryDriver driver_; // before the open, after the environment's close
    TempDir dir_;
    ORK_ENV env_ = 0;
    ORK_HANDLE h_ = 0;
    char record_[1024];
    int32_t last_ = 0;
};

using Keys = std::vector<std::string>;

// ---- Storing conditions -----------------------------------------------------

TEST_F(RestrictedRead, SlotNumbersOutsideTheFiftyAreRefused) {
    for (int32_t slot : {-2, 50, 51, 1000, INT_MIN, INT_MAX}) {
        // Resets the error number each round, so the 7 checked comes from this call.
        ORSetEnvMode(h_, -1, 0);
        EXPECT_EQ(-1, Put(slot, 1, 1, "x")) << slot;
        EXPECT_EQ(7, ORK_geterrno(h_)) << slot;
    }
    // Refused calls leave the handle without any restrictions object.
    EXPECT_EQ(nullptr, FindHandle(h_)->restrictions) << "nothing stored";
    // Slots 0 and 49 are the ends of the accepted range.
    EXPECT_EQ(0, Put(0, 1, 1, "x"));
    EXPECT_EQ(0, Put(49, 1, 1, "x"));
    EXPECT_EQ(49, FindHandle(h_)->restrictions->highestSlot);
}

TEST_F(RestrictedRead, SlotMinusOneDoesNothingOnLocalHandles) {
    // Slot -1 is accepted with or without a record, and stores nothing on a handle opened locally.
    EXPECT_EQ(0, ORK_PutRestrictInfo(h_, -1, nullptr));
    EXPECT_EQ(0, Put(-1, 1, 1, "x"));
    EXPECT_EQ(nullptr, FindHandle(h_)->restrictions);
}

TEST_F(RestrictedRead, BadRecordsAreRefused) {
    EXPECT_EQ(-1, ORK_PutRestrictInfo(h_, 0, nullptr));
    EXPECT_EQ(7, ORK_geterrno(h_));
    // A negative value length is refused.
    ORK_RESTRICTION negative{1, 0, 0, 1, 0, -1, 0, "x"};
    EXPECT_EQ(-1, ORK_PutRestrictInfo(h_, 0, &negative));
    EXPECT_EQ(7, ORK_geterrno(h_));
    // A positive value length with a null value is refused, while length 0 with a null value is
    // accepted.
    ORK_RESTRICTION missing{1, 0, 0, 1, 0, 3, 0, nullptr};
    EXPECT_EQ(-1, ORK_PutRestrictInfo(h_, 0, &missing));
    EXPECT_EQ(7, ORK_geterrno(h_));
    ORK_RESTRICTION empty{1, 0, 0, 1, 0, 0, 0, nullptr};
    EXPECT_EQ(0, ORK_PutRestrictInfo(h_, 0, &empty));
    // Handles 0 and -1 are refused with -1 even for a valid record.
    EXPECT_EQ(-1, ORK_PutRestrictInfo(0, 0, &empty));
    EXPECT_EQ(-1, ORK_PutRestrictInfo(-1, 0, &empty));
}

TEST_F(RestrictedRead, SlotsKeepTheirFieldsAndACopyOfTheValue) {
    std::string value = "AB";
    // Field, offset, maxLength, op, decimals and length are all different, so a field copied into
    // the wrong member shows; the 99 is not among the members checked.
    ORK_RESTRICTION r{3, 4, 5, 6, 7, 2, 99, value.data()};
    ASSERT_EQ(0, ORK_PutRestrictInfo(h_, 5, &r));
    value = "XY"; // the slot holds its own copy
    Handle &h = *FindHandle(h_);
    const Restrictions &restrictions = *h.restrictions;
    const RestrictionSlot &slot = restrictions.slots[5];
    EXPECT_EQ(&h, restrictions.owner);
    EXPECT_TRUE(restrictions.set);
    EXPECT_EQ(5, restrictions.highestSlot);
    EXPECT_EQ((std::vector<int32_t>{3, 4, 5, 6, 7, 2}),
              (std::vector<int32_t>{slot.field, slot.offset, slot.maxLength, slot.op, slot.decimals,
                                    slot.valueLength}));
    EXPECT_STREQ("AB", reinterpret_cast<const char *>(slot.value.get()));
    // A two-byte value gets a 33-byte buffer, while the next test expects 101 bytes for a 100-byte
    // value, its length plus one.
    EXPECT_EQ(33u, slot.valueSize);
    // Only slot 5 was filled, so slot 4 below the highest slot has no value buffer.
    EXPECT_EQ(nullptr, restrictions.slots[4].value) << "a gap stays unfilled";
}

TEST_F(RestrictedRead, ValueBuffersGrowAndAreKeptForReuse) {
    const Restrictions *restrictions = nullptr;
    ASSERT_EQ(0, Put(0, 1, 1, std::string(100, 'a')));
    restrictions = FindHandle(h_)->restrictions.get();
    const uint8_t *buffer = restrictions->slots[0].value.get();
    EXPECT_EQ(101u, restrictions->slots[0].valueSize);
    ASSERT_EQ(0, Put(0, 1, 1, "bc"));
    // "bc" fits the 101-byte buffer, so the same pointer is kept and its size stays 101.
    EXPECT_EQ(buffer, restrictions->slots[0].value.get()) << "kept";
    EXPECT_EQ(101u, restrictions->slots[0].valueSize);
    // The bytes after "bc" are zero, not the 'a's of the longer value stored before.
    EXPECT_EQ(0, std::memcmp("bc\0\0", buffer, 4)) << "cleared before the copy";
    ASSERT_EQ(0, Put(0, 1, 1, std::string(300, 'd')));
    // 300 bytes do not fit, so the buffer is replaced by one of 301.
    EXPECT_EQ(301u, restrictions->slots[0].valueSize);
}

TEST_F(RestrictedRead, HighestSlotNeverGoesDown) {
    ASSERT_EQ(0, Put(7, 1, 1, "x"));
    ASSERT_EQ(0, Put(3, 1, 1, "x"));
    // Storing a lower slot after slot 7 leaves the highest slot at 7.
    EXPECT_EQ(7, FindHandle(h_)->restrictions->highestSlot);
}

TEST_F(RestrictedRead, NumericValuesAreConvertedWhenStored) {
    // The "$" and the comma are skipped and the trailing "-" gives the sign: "$1,5-" is stored as
    // -15.
    ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | ORK_OP_EQUAL, "$1,5-"));
    ASSERT_EQ(0, Put(1, 1, ORK_OP_NUMERIC | ORK_OP_EQUAL, "1.5E+2"));
    // "abc" is stored without error; its number stays 0.
    ASSERT_EQ(0, Put(2, 1, ORK_OP_NUMERIC | ORK_OP_EQUAL, "abc"));
    ASSERT_EQ(0, Put(3, 1, ORK_OP_EQUAL, "12"));
    const Restrictions &restrictions = *FindHandle(h_)->restrictions;
    EXPECT_EQ(-15.0, restrictions.slots[0].number);
    EXPECT_EQ(150.0, restrictions.slots[1].number);
    EXPECT_EQ(0.0, restrictions.slots[2].number) << "not a number";
    EXPECT_EQ(0.0, restrictions.slots[3].number) << "text conditions keep no number";
    // The text ends at its first NUL.
    ORK_RESTRICTION r{1, 0, 20, ORK_OP_NUMERIC, 0, 4, 0, "12\0" "9"};
    ASSERT_EQ(0, ORK_PutRestrictInfo(h_, 4, &r));
    EXPECT_EQ(12.0, restrictions.slots[4].number);
}

// ---- Plain reads and the limit key --------------------------------------------

TEST_F(RestrictedRead, FlagsZeroIsAPlainReadThatReturnsTheCurrentKey) {
    File().Put("0001", "x");
    File().Put("0002", "y");
    ASSERT_EQ(0, Put(0, 1, ORK_OP_EQUAL, "y")); // would reject 0001
    // Flags 0 ignore both the condition and the limit "0000", which 0001 would otherwise pass.
    ReadResult read = Read(ORK_READ_NEXT, "0000", 0);
    // 5 is the 4-byte key and 1 byte of data, which the record buffer holds in that order.
    EXPECT_EQ(5, read.result);
    EXPECT_EQ("0001", read.key);
    EXPECT_EQ(4, read.keyLength);
    EXPECT_EQ(0, std::memcmp("0001x", record_, 5));

    char key[8] = {};
    int32_t keyLength = -1;
    // ORK_read_ODBC with the same limit reads plainly as well and writes the current key.
    EXPECT_EQ(5, ORK_read_ODBC(h_, record_, sizeof record_, ORK_READ_SAME, key, &keyLength, "0000", 4));
    EXPECT_STREQ("0001", key);
    EXPECT_EQ(4, keyLength);
}

TEST_F(RestrictedRead, FlagOneOverridesFlagTwo) {
    File().Put("0001", "x");
    File().Put("0002", "y");
    ASSERT_EQ(0, Put(0, 1, ORK_OP_EQUAL, "y"));
    // With both flags set the condition is ignored, so 0001 is not rejected.
    EXPECT_EQ(Keys({"0001", "0002"}), Scan("0000", ORK_RESTRICT_APPLY | ORK_RESTRICT_IGNORE));
    EXPECT_EQ(-4, last_);
}

TEST_F(RestrictedRead, WithoutConditionsEveryRecordPassesAndNoLimitApplies) {
    File().Put("0001", "x");
    File().Put("0002", "y");
    // With no slot filled the limit "0000" does not end the range either, though both keys lie
    // beyond it.
    EXPECT_EQ(Keys({"0001", "0002"}), Scan("0000"));
    EXPECT_EQ(-4, last_);
}

TEST_F(RestrictedRead, ALimitKeyOfLengthZeroNeverEndsTheRange) {
    for (const char *key : {"0001", "5000", "\xFF\xFF\xFF\xFF"})
        File().Put(key, "x");
    ASSERT_EQ(0, Put(0, 1, ORK_OP_ALWAYS, "x"));
    // Even a key of 0xFF bytes is not beyond an empty limit.
    EXPECT_EQ(Keys({"0001", "5000", "\xFF\xFF\xFF\xFF"}), Scan(""));
    EXPECT_EQ(-4, last_);
    // Reaching the end of the file sets error number 4.
    EXPECT_EQ(4, ORK_geterrno(h_));
}

TEST_F(RestrictedRead, AKeyBeyondTheLimitEndsTheRangeEvenWhenTheRecordPasses) {
    for (const char *key : {"0001", "0002", "0003", "0004"})
        File().Put(key, "x");
    ASSERT_EQ(0, Put(0, 1, ORK_OP_ALWAYS, "x"));
    // 0003 passes the condition, but it lies beyond "0002" and ends the scan.
    EXPECT_EQ(Keys({"0001", "0002"}), Scan("0002"));
    EXPECT_EQ(-4, last_);

    // The end of the range: limit-length bytes 0xFF and a NUL, the current
    // key's length; nothing beyond that is written.
    ASSERT_EQ(0, ORK_seek(h_, "0003", 4, 1));
    char key[16];
    std::memset(key, 'Z', sizeof key);
    int32_t keyLength = -1;
    // "/" sorts below "0", so 0003 lies beyond the three-byte limit.
    EXPECT_EQ(-4, ORK_RestrictedRead(h_, record_, sizeof record_, ORK_READ_SAME, key, &keyLength, "/99", 3,
                                     ORK_RESTRICT_APPLY));
    // Three 0xFF bytes for the limit's three and a NUL, then the 'Z' fill untouched, while
    // keyLength is the current key's 4.
    EXPECT_EQ(0, std::memcmp("\xFF\xFF\xFF\0ZZ", key, 6));
    EXPECT_EQ(4, keyLength);
}

TEST_F(RestrictedRead, TheLimitComparesUnsignedOverItsOwnLength) {
    for (const char *key : {"0100", "01\xFF\xFF", "0200", "\x80" "000"})
        File().Put(key, "x");
    ASSERT_EQ(0, Put(0, 1, ORK_OP_ALWAYS, "x"));
    // Only the first two bytes are compared: "01\xFF\xFF" matches "01", and "0200" lies beyond it.
    EXPECT_EQ(Keys({"0100", "01\xFF\xFF"}), Scan("01"));
    EXPECT_EQ(-4, last_);
    // 0x80 is above 0x7F when compared unsigned, so the key starting with 0x80 ends the range
    // begun at 0200.
    EXPECT_EQ(Keys({"0200"}), ScanFrom("0200", "\x7F"));
    EXPECT_EQ(-4, last_);
}

// ---- Comparisons -------------------------------------------------------------

struct OperatorCase {
    int32_t op;
    Keys expect;
};

TEST_F(RestrictedRead, TextOperators) {
    File().Put("0001", "A");
    File().Put("0002", "B");
    File().Put("0003", "C");
    File().Put("0004", "\xC9"); // above every ASCII letter, unsigned
    // Each operator compares field 1, the single data byte, with "B"; the value is stored again
    // for each case.
    const OperatorCase cases[] = {
        {ORK_OP_ALWAYS, {"0001", "0002", "0003", "0004"}},
        {ORK_OP_EQUAL, {"0002"}},
        {ORK_OP_NOT_EQUAL, {"0001", "0003", "0004"}},
        {ORK_OP_LESS_EQUAL, {"0001", "0002"}},
        {ORK_OP_LESS, {"0001"}},
        {ORK_OP_GREATER_EQUAL, {"0002", "0003", "0004"}},
        {ORK_OP_GREATER, {"0003", "0004"}},
    };
    for (const OperatorCase &c : cases) {
        ASSERT_EQ(0, Put(0, 1, c.op, "B"));
        EXPECT_EQ(c.expect, ScanFrom("")) << "operator " << c.op;
    }
}

TEST_F(RestrictedRead, NumericOperatorsCompareNumbers) {
    File().Put("0001", "1");
    File().Put("0002", "2");
    File().Put("0003", "10");
    const OperatorCase numeric[] = {
        {ORK_OP_NUMERIC | ORK_OP_EQUAL, {"0002"}},
        {ORK_OP_NUMERIC | ORK_OP_NOT_EQUAL, {"0001", "0003"}},
        {ORK_OP_NUMERIC | ORK_OP_LESS_EQUAL, {"0001", "0002"}},
        {ORK_OP_NUMERIC | ORK_OP_LESS, {"0001"}},
        {ORK_OP_NUMERIC | ORK_OP_GREATER_EQUAL, {"0002", "0003"}},
        {ORK_OP_NUMERIC | ORK_OP_GREATER, {"0003"}},
        // As text, "10" sorts below "2".
        {ORK_OP_LESS, {"0001", "0003"}},
    };
    for (const OperatorCase &c : numeric) {
        ASSERT_EQ(0, Put(0, 1, c.op, "2"));
        EXPECT_EQ(c.expect, ScanFrom("")) << "operator " << c.op;
    }
}

TEST_F(RestrictedRead, NumericLessOrEqualToOneHundred) {
    File().Put("0001", "99");
    File().Put("0002", "$100.00");
    File().Put("0003", "1,00");
    File().Put("0004", "100.5");
    File().Put("0005", "abc");
    File().Put("0006", "100");
    ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | ORK_OP_LESS_EQUAL, "100"));
    // "$100.00" and "100" are 100, "1,00" is 100 as the comma is skipped, "100.5" is above and
    // "abc" is no number, so 0004 and 0005 are rejected.
    EXPECT_EQ(Keys({"0001", "0002", "0003", "0006"}), Scan());
    EXPECT_EQ(-4, last_);
}

TEST_F(RestrictedRead, DecimalsTwoReadsTheFieldAsHundredths) {
    File().Put("0001", "12345");
    File().Put("0002", "12346");
    File().Put("0003", "0");
    // With decimals 2 only the field is scaled: 12345 becomes 123.45 and matches the value
    // "123.45" taken as it stands.
    ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | ORK_OP_EQUAL, "123.45", 0, 20, 2));
    EXPECT_EQ(Keys({"0001"}), Scan());
    // The value is not scaled, so 12345 compares with 123.45 and 123.46 and neither is equal.
    ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | ORK_OP_EQUAL, "12345", 0, 20, 2));
    EXPECT_EQ(Keys({}), ScanFrom("")) << "12345 is 123.45 now";
    // Field 0 scaled is still 0, below 1, while 123.45 and 123.46 are not.
    ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | ORK_OP_LESS, "1", 0, 20, 2));
    EXPECT_EQ(Keys({"0003"}), ScanFrom("")) << "0 stays 0";
}

TEST_F(RestrictedRead, NumbersWithinTheToleranceAreEqual) {
    File().Put("0001", "1.000000000000001");
    File().Put("0002", "1.0001");
    ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | ORK_OP_EQUAL, "1"));
    // 1.000000000000001 counts as equal to 1, while 1.0001 does not.
    EXPECT_EQ(Keys({"0001"}), Scan());
}

TEST_F(RestrictedRead, ANumericFieldEndsAtTheSeparatorOrItsMaximumLength) {
    File().Put("0001", Fields({"12", "345"}));
    File().Put("0002", Fields({"123", "4"}));
    // Field 1 ends at the separator, so 0001 reads "12" and 0002 reads "123".
    ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | ORK_OP_EQUAL, "12"));
    EXPECT_EQ(Keys({"0001"}), Scan());
    // A maximum length of 2 reads "12" of "123" as well, so both records pass.
    ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | ORK_OP_EQUAL, "12", 0, 2));
    EXPECT_EQ(Keys({"0001", "0002"}), ScanFrom("")) << "123 cut to 2 characters";
    // Field 2 is "345" in 0001 and "4" in 0002, so only 0001 is greater than 100.
    ASSERT_EQ(0, Put(0, 2, ORK_OP_NUMERIC | ORK_OP_GREATER, "100", 0, 20));
    EXPECT_EQ(Keys({"0001"}), ScanFrom(""));
    // With maximum length 0 each field is an empty text, which parses as 0.
    ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | ORK_OP_EQUAL, "0", 0, 0));
    EXPECT_EQ(Keys({"0001", "0002"}), ScanFrom("")) << "maximum length 0 reads an empty text, 0";
}

TEST_F(RestrictedRead, OffsetsAndShortFields) {
    File().Put("0001", "ABCDE");
    File().Put("0002", "AB");
    // At offset 2, 0001 gives "CDE" and passes the value "CD", so bytes beyond the value's length
    // are not compared, while "AB" of 0002 has nothing at offset 2.
    ASSERT_EQ(0, Put(0, 1, ORK_OP_EQUAL, "CD", 2));
    EXPECT_EQ(Keys({"0001"}), Scan());
    // A field that ends before the value does sorts below it.
    ORK_seek(h_, "", 0, 1);
    ASSERT_EQ(0, Put(0, 1, ORK_OP_LESS, "ABC"));
    // "ABCDE" compares equal to "ABC" over the value's three bytes, so 0001 is not less and the
    // read goes on to 0002, whose "AB" is shorter.
    EXPECT_EQ("0002", Read(ORK_READ_SAME).key);
    // Offsets that lead outside the record find an empty field.
    for (int32_t offset : {3, 50, 100000, -5, -100000, INT_MIN, INT_MAX}) {
        ORK_seek(h_, "0002", 4, 1);
        ASSERT_EQ(0, Put(0, 1, ORK_OP_LESS, "A", offset));
        EXPECT_EQ("0002", Read(ORK_READ_SAME).key) << offset;
        ORK_seek(h_, "0002", 4, 1);
        ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | ORK_OP_EQUAL, "0", offset, INT_MAX));
        EXPECT_EQ("0002", Read(ORK_READ_SAME).key) << offset;
    }
}

TEST_F(RestrictedRead, ComparisonsStayInsideTheBytesTheReadReturned) {
    File().Put("0001", "ABCDEFGH");
    ASSERT_EQ(0, Put(0, 1, ORK_OP_LESS, "ABCDEFGHIJ"));
    // A buffer of exactly six bytes: the read returns -2 and the condition
    // sees "AB" of the data.
    auto buffer = std::make_unique<char[]>(6);
    char key[8];
    int32_t keyLength = 0;
    // Six bytes are the 4-byte key and "AB" of the data, which is less than "ABCDEFGHIJ"; the
    // record still passes and the read returns -2.
    EXPECT_EQ(-2, ORK_RestrictedRead(h_, buffer.get(), 6, ORK_READ_NEXT, key, &keyLength, "", 0,
                                     ORK_RESTRICT_APPLY));
    EXPECT_EQ(4, keyLength);
    ORK_seek(h_, "", 0, 1);
    ASSERT_EQ(0, Put(0, 1, ORK_OP_EQUAL, "AB"));
    EXPECT_EQ(-2, ORK_RestrictedRead(h_, buffer.get(), 6, ORK_READ_SAME, key, &keyLength, "", 0,
                                     ORK_RESTRICT_APPLY));
    ORK_seek(h_, "", 0, 1);
    ASSERT_EQ(0, Put(0, 1, ORK_OP_EQUAL, "ABC"));
    // "AB" is shorter than "ABC" and so unequal; 0001 is the only record, so the read ends with
    // -4.
    EXPECT_EQ(-4, ORK_RestrictedRead(h_, buffer.get(), 6, ORK_READ_SAME, key, &keyLength, "", 0,
                                     ORK_RESTRICT_APPLY));
    // A buffer shorter than the key area: field 1 is empty.
    ORK_seek(h_, "", 0, 1);
    ASSERT_EQ(0, Put(0, 1, ORK_OP_LESS, "A"));
    auto tiny = std::make_unique<char[]>(2);
    // Two bytes do not reach past the 4-byte key, so field 1 is empty and less than "A".
    EXPECT_EQ(-2, ORK_RestrictedRead(h_, tiny.get(), 2, ORK_READ_SAME, key, &keyLength, "", 0,
                                     ORK_RESTRICT_APPLY));
    // No buffer at all: the record's length, and nothing looked at.
    ORK_seek(h_, "", 0, 1);
    // With no buffer the read returns the record's length, 4 key bytes and 8 data bytes.
    EXPECT_EQ(12, ORK_RestrictedRead(h_, nullptr, 0, ORK_READ_SAME, key, &keyLength, "", 0, ORK_RESTRICT_APPLY));
}

TEST_F(RestrictedRead, ANumericFieldThatIsNoNumberIsRejected) {
    File().Put("0001", "12a");
    File().Put("0002", "-");
    File().Put("0003", "7");
    ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | ORK_OP_ALWAYS, "0"));
    // Even ORK_OP_ALWAYS with the numeric bit rejects "12a", which has text after its digits, and
    // "-", a sign with no digit.
    EXPECT_EQ(Keys({"0003"}), Scan());
}

// ---- Slots, operators, the end of the file ---------------------------------------

TEST_F(RestrictedRead, AGapInTheSlotsEndsTheTestsWithAccept) {
    File().Put("0001", "A");
    File().Put("0002", "B");
    ASSERT_EQ(0, Put(0, 1, ORK_OP_EQUAL, "A"));
    // Slot 1 stays empty, so the tests stop after slot 0 and slot 2 is never evaluated.
    ASSERT_EQ(0, Put(2, 1, ORK_OP_EQUAL, "nothing"));
    EXPECT_EQ(Keys({"0001"}), Scan()) << "slot 1 was never filled";
    // A value of length 0 in slot 1 stops the tests there as well.
    ASSERT_EQ(0, Put(1, 1, ORK_OP_EQUAL, ""));
    EXPECT_EQ(Keys({"0001"}), ScanFrom("")) << "a value of length 0 ends the tests";
    ASSERT_EQ(0, Put(1, 1, ORK_OP_ALWAYS, "x"));
    // Slot 1 now passes every record and slot 2 needs "nothing", which no record holds.
    EXPECT_EQ(Keys({}), ScanFrom("")) << "now slot 2 is tested too";
    EXPECT_EQ(-4, last_);
}

TEST_F(RestrictedRead, UnknownOperatorsRaiseError34WhenEvaluated) {
    File().Put("0001", "5");
    // Operators 7 and 8, negative ones, and values with high bits set are all unknown.
    for (int32_t op : {7, 8, -1, 0x7FFF, ORK_OP_NUMERIC | 7, 0x10001, INT_MIN}) {
        ORK_seek(h_, "", 0, 1);
        ASSERT_EQ(0, Put(0, 1, op, "5"));
        // The error is raised only when a record is tested, not when the condition is stored.
        EXPECT_EQ(-1, Read(ORK_READ_SAME).result) << op;
        EXPECT_EQ(34, ORK_geterrno(h_)) << op;
        EXPECT_STREQ("Unknown operator in restrict routine", ORK_strerr(h_));
    }
    // Behind a slot that ends the tests it is never evaluated.
    ORSetEnvMode(h_, -1, 0);
    ORK_seek(h_, "", 0, 1);
    ASSERT_EQ(0, Put(0, 1, ORK_OP_EQUAL, ""));
    ASSERT_EQ(0, Put(1, 1, 99, "5"));
    // Slot 0 has an empty value, so the operator 99 in slot 1 is never looked at and the read
    // returns 0001.
    EXPECT_EQ(5, Read(ORK_READ_SAME).result);
    EXPECT_EQ(0, ORK_geterrno(h_));
    // A numeric field that is no number is rejected before the operator is.
    File().Put("0001", "x");
    ORK_seek(h_, "", 0, 1);
    // "x" is no number, so the record is rejected before operator 7 is looked at, and with no
    // record left the read gives -4.
    ASSERT_EQ(0, Put(0, 1, ORK_OP_NUMERIC | 7, "5"));
    EXPECT_EQ(-4, Read(ORK_READ_SAME).result);
}

TEST_F(RestrictedRead, EndOfFileDuringTheScanGivesMinusFour) {
    for (const char *key : {"0001", "0002", "0003"})
        File().Put(key, "A");
    ASSERT_EQ(0, Put(0, 1, ORK_OP_EQUAL, "B"));
    int before = File().reads;
    EXPECT_EQ(-4, Read(ORK_READ_NEXT).result);
    EXPECT_EQ(4, ORK_geterrno(h_));
    // The read counter shows each rejected record read once, then one more read that finds the
    // end.
    EXPECT_EQ(4, File().reads - before) << "three records and the end";
    // A read that fails otherwise.
    EXPECT_EQ(-1, Read(0x7F).result);
    EXPECT_EQ(17, ORK_geterrno(h_));
}

TEST_F(RestrictedRead, EntryFrame) {
    File().Put("0001", "A");
    char key[8];
    int32_t keyLength;
    for (ORK_HANDLE bad : {0, -1, 0x7FFFFFFF})
        EXPECT_EQ(-1, ORK_RestrictedRead(bad, record_, sizeof record_, 2, key, &keyLength, "", 0, 2));
    // A null record buffer with a positive length and a null limit key with a positive length are
    // each refused with 7.
    EXPECT_EQ(-1, ORK_RestrictedRead(h_, nullptr, 10, 2, key, &keyLength, "", 0, 2));
    EXPECT_EQ(7, ORK_geterrno(h_));
    EXPECT_EQ(-1, ORK_RestrictedRead(h_, record_, sizeof record_, 2, key, &keyLength, nullptr, 3, 2));
    EXPECT_EQ(7, ORK_geterrno(h_));
    // Neither key buffer nor key length is needed.
    EXPECT_EQ(5, ORK_RestrictedRead(h_, record_, sizeof record_, 2, nullptr, nullptr, nullptr, 0, 2));
}

// ---- Fields ---------------------------------------------------------------------

enum class Field { Passes, Missing };

struct FieldCase {
    // Only the low byte counts as the separator: 0x18A acts as 0x8A and -1 as 0xFF.
    intptr_t separator; // what the file reports
    std::string data;
    int32_t field;
    int32_t op;
    std::string value;
    Field expect;
};

TEST_F(RestrictedRead, FieldsAreCountedBySeparators) {
    const std::string three = Fields({"ab", "cd", "ef"});
    const FieldCase cases[] = {
        {0x8A, three, 0, ORK_OP_EQUAL, "K001", Field::Passes}, // the primary key area
        {0x8A, three, 0, ORK_OP_EQUAL, "K001ab", Field::Passes},
        {0x8A, three, 1, ORK_OP_EQUAL, "ab", Field::Passes},
        {0x8A, three, 2, ORK_OP_EQUAL, "cd", Field::Passes},
        {0x8A, three, 3, ORK_OP_EQUAL, "ef", Field::Passes},
        {0x8A, three, 4, ORK_OP_ALWAYS, "x", Field::Missing},
        {0x8A, three, 1000, ORK_OP_ALWAYS, "x", Field::Missing},
        {0x8A, three, -1, ORK_OP_ALWAYS, "x", Field::Missing},
        {0x8A, Fields({"ab", "", "ef"}), 3, ORK_OP_EQUAL, "ef", Field::Passes},
        {0x8A, "ab|cd", 2, ORK_OP_ALWAYS, "x", Field::Missing},
        {'|', "ab|cd|ef", 3, ORK_OP_EQUAL, "ef", Field::Passes},
        {'|', Fields({"ab", "cd"}), 2, ORK_OP_ALWAYS, "x", Field::Missing},
        {'|', "ab|", 2, ORK_OP_LESS, "a", Field::Passes}, // an empty last field
        {0x18A, Fields({"ab", "cd"}), 2, ORK_OP_EQUAL, "cd", Field::Passes}, // the low byte counts
        {-1, "ab\xFF" "cd", 2, ORK_OP_EQUAL, "cd", Field::Passes},
        {0x8A, "", 1, ORK_OP_LESS, "a", Field::Passes},
        {0x8A, "", 2, ORK_OP_ALWAYS, "x", Field::Missing},
    };
    // One record whose data each case replaces; K001 also fills the primary key area of field 0.
    File().Put("K001", "");
    for (const FieldCase &c : cases) {
        File().separator = c.separator;
        File().records.begin()->second = c.data;
        // Resets the error number so that a missing field can be shown to set none.
        ORSetEnvMode(h_, -1, 0);
        ORK_seek(h_, "", 0, 1);
        ASSERT_EQ(0, Put(0, c.field, c.op, c.value));
        int32_t result = Read(ORK_READ_SAME).result;
        // A missing field ends the read with -1 without reading on to another record.
        if (c.expect == Field::Missing) {
            EXPECT_EQ(-1, result) << c.data << " field " << c.field;
            EXPECT_EQ(0, ORK_geterrno(h_)) << "no error number of its own";
        } else {
            // A passing record returns its 4-byte key plus its data.
            EXPECT_EQ(static_cast<int32_t>(4 + c.data.size()), result) << c.data << " field " << c.field;
        }
    }
}

TEST_F(RestrictedRead, AFileWithoutDataCountsFieldsFromTheKeyArea) {
    // The key area is 8 bytes and the record has no data, so the fields are counted inside the
    // key.
    File().keyAreaLength = 8;
    File().maxDataLength = 0;
    File().Put("ab\x8A" "cd\x8A" "ef", "");
    struct {
        int32_t field;
        std::string value;
    } const cases[] = {{0, "ab"}, {1, "ab"}, {2, "cd"}, {3, "ef"}};
    for (const auto &c : cases) {
        ORK_seek(h_, "", 0, 1);
        ASSERT_EQ(0, Put(0, c.field, ORK_OP_EQUAL, c.value));
        EXPECT_EQ(8, Read(ORK_READ_SAME).result) << "field " << c.field;
    }
    ORK_seek(h_, "", 0, 1);
    ASSERT_EQ(0, Put(0, 4, ORK_OP_EQUAL, "x"));
    // The key holds three fields, so field 4 is missing.
    EXPECT_EQ(-1, Read(ORK_READ_SAME).result);
    // With data, field 1 would start after the key area.
    File().maxDataLength = 10;
    ORK_seek(h_, "", 0, 1);
    ASSERT_EQ(0, Put(0, 2, ORK_OP_EQUAL, "x"));
    EXPECT_EQ(-1, Read(ORK_READ_SAME).result);
}

// ---- The first read and its request packet ------------------------------------------

class Packet {
  public:
    // Two bytes, high byte first.
    Packet &Number(uint16_t n) {
        bytes_.push_back(static_cast<char>(n >> 8));
        bytes_.push_back(static_cast<char>(n & 0xFF));
        return *this;
    }
    Packet &Text(const std::string &text) {
        bytes_ += text;
        return *this;
    }
    // The bytes follow the order of ORK_RESTRICTION: field, offset, maxLength, op, decimals, the
    // value's length, then the value itself.
    Packet &Restriction(uint16_t field, uint16_t op, const std::string &value, uint16_t offset = 0,
                        uint16_t maxLength = 20, uint16_t decimals = 0) {
        return Number(field).Number(offset).Number(maxLength).Number(op).Number(decimals)
            .Number(static_cast<uint16_t>(value.size())).Text(value);
    }
    // The key's length, the key number, then the key.
    Packet &Seek(const std::string &key, uint16_t keyNumber = 1) {
        return Number(static_cast<uint16_t>(key.size())).Number(keyNumber).Text(key);
    }
    const std::string &bytes() const { return bytes_; }

  private:
    std::string bytes_;
};

TEST(ReadFirstPacket, ReadsConditionsAndSeekKey) {
    Packet packet;
    // Two conditions, the second with field 0xFFFF and a 300-byte value.
    packet.Number(2).Restriction(3, 0x8003, "100", 1, 9, 2).Restriction(0xFFFF, 1, std::string(300, 'v'));
    packet.Seek("key", 0x8001).Text("trailing bytes are not looked at");
    const auto *bytes = reinterpret_cast<const uint8_t *>(packet.bytes().data());
    ReadFirstRequest request;
    // 0 means the packet was accepted; the refusals below give 7.
    ASSERT_EQ(0, ParseReadFirstPacket(bytes, packet.bytes().size(), request));
    ASSERT_EQ(2, request.count);
    const PacketRestriction &first = request.restrictions[0];
    // 0x8003 is kept whole as the operator, and the value's length is 3.
    EXPECT_EQ((std::vector<int>{3, 1, 9, 0x8003, 2, 3}),
              (std::vector<int>{first.field, first.offset, first.maxLength, first.op, first.decimals,
                                first.valueLength}));
    EXPECT_EQ(0, std::memcmp("100", first.value, 3));
    EXPECT_EQ(0xFFFF, request.restrictions[1].field);
    EXPECT_EQ(300, request.restrictions[1].valueLength);
    EXPECT_EQ(3, request.keyLength);
    EXPECT_EQ(0x8001, request.keyNumber);
    EXPECT_EQ(0, std::memcmp("key", request.key, 3));
}

TEST(ReadFirstPacket, RefusesPacketsThatDoNotFit) {
    Packet full;
    full.Number(1).Restriction(1, 1, "value").Seek("key");
    const std::string &bytes = full.bytes();
    ReadFirstRequest request;
    for (size_t length = 0; length < bytes.size(); ++length) {
        // A copy of exactly that length: a read beyond it is caught.
        auto copy = std::make_unique<uint8_t[]>(length ? length : 1);
        std::memcpy(copy.get(), bytes.data(), length);
        EXPECT_EQ(7, ParseReadFirstPacket(copy.get(), length, request)) << length;
    }
    EXPECT_EQ(0, ParseReadFirstPacket(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size(), request));
    // A null packet is refused even with a length given.
    EXPECT_EQ(7, ParseReadFirstPacket(nullptr, 20, request));

    // Counts that claim more than the bytes hold: two conditions with one present, no seek key, a
    // key length or value length of 0xFFFF with one byte behind it, and a count of 0xFFFF with
    // nothing after it.
    const std::string lying[] = {
        Packet().Number(2).Restriction(1, 1, "v").Seek("k").bytes(),       // one condition short
        Packet().Number(1).Restriction(1, 1, "v").bytes(),                  // no seek key
        Packet().Number(0).Number(0xFFFF).Number(1).Text("k").bytes(),      // key length
        Packet().Number(1).Number(1).Number(0).Number(20).Number(1).Number(0).Number(0xFFFF).Text("v").bytes(),
        Packet().Number(0xFFFF).bytes(),
    };
    for (const std::string &packet : lying)
        EXPECT_EQ(7, ParseReadFirstPacket(reinterpret_cast<const uint8_t *>(packet.data()), packet.size(), request));

    Packet fifty, fiftyOne;
    fifty.Number(50);
    fiftyOne.Number(51);
    // fifty gets 50 conditions and fiftyOne 51, each behind its own count.
    for (int i = 0; i < 51; ++i) {
        if (i < 50)
            fifty.Restriction(1, 0, "x");
        fiftyOne.Restriction(1, 0, "x");
    }
    fifty.Seek("");
    fiftyOne.Seek("");
    EXPECT_EQ(0, ParseReadFirstPacket(reinterpret_cast<const uint8_t *>(fifty.bytes().data()),
                                      fifty.bytes().size(), request));
    // Fifty conditions are the most a packet may carry, and 51 are refused.
    EXPECT_EQ(50, request.count);
    EXPECT_EQ(7, ParseReadFirstPacket(reinterpret_cast<const uint8_t *>(fiftyOne.bytes().data()),
                                      fiftyOne.bytes().size(), request));
}

TEST_F(RestrictedRead, FirstReadStoresConditionsSeeksAndReads) {
    File().Put("0001", "B");
    File().Put("0002", "A");
    File().Put("0003", "B");
    File().Put("0004", "B");
    Packet packet;
    // One condition, field 1 equal to "B", and a seek to 0002 on key 1.
    packet.Number(1).Restriction(1, ORK_OP_EQUAL, "B").Seek("0002");
    char key[8] = {};
    int32_t keyLength = 0;
    // The seek lands on 0002, whose "A" is rejected; the read goes on to 0003, which is not beyond
    // the limit "0003".
    EXPECT_EQ(5, ORK_read_FIRST(h_, record_, sizeof record_, ORK_READ_SAME, key, &keyLength, "0003", 4,
                                packet.bytes().data(), static_cast<int32_t>(packet.bytes().size())));
    EXPECT_STREQ("0003", key);
    EXPECT_EQ(4, keyLength);
    // The next record, 0004, lies beyond "0003", so the scan reads nothing.
    EXPECT_EQ(Keys({}), Scan("0003")) << "the limit key";
    EXPECT_EQ(-4, last_);
    // The condition from the packet stays stored for later restricted reads.
    EXPECT_EQ(Keys({"0001", "0003", "0004"}), ScanFrom("")) << "the condition stays";

    // Without conditions the read is plain: neither the stored slots nor the
    // limit key apply.
    Packet plain;
    // A count of 0 with only the seek key.
    plain.Number(0).Seek("0002");
    // 0002 is returned though its "A" fails the stored condition and it lies beyond "0000".
    EXPECT_EQ(5, ORK_read_FIRST(h_, record_, sizeof record_, ORK_READ_SAME, key, &keyLength, "0000", 4,
                                plain.bytes().data(), static_cast<int32_t>(plain.bytes().size())));
    EXPECT_STREQ("0002", key);

    // A seek key that is not there positions on the next one.
    Packet between;
    // "00025" is not in the file; the seek positions on 0003, the next key above it.
    between.Number(1).Restriction(1, ORK_OP_ALWAYS, "x").Seek("00025");
    EXPECT_EQ(5, ORK_read_FIRST(h_, record_, sizeof record_, ORK_READ_SAME, key, &keyLength, "", 0,
                                between.bytes().data(), static_cast<int32_t>(between.bytes().size())));
    EXPECT_STREQ("0003", key);
}

TEST_F(RestrictedRead, FirstReadTakesLongValuesAndNumericOperators) {
    File().Put("0001", Fields({std::string(300, 'v'), "100.5"}));
    File().Put("0002", Fields({std::string(300, 'v'), "99"}));
    Packet packet;
    packet.Number(2)
        .Restriction(1, ORK_OP_EQUAL, std::string(300, 'v'))
        .Restriction(2, ORK_OP_NUMERIC | ORK_OP_LESS_EQUAL, "100")
        .Seek("");
    char key[8] = {};
    int32_t keyLength = 0;
    // 0001 fails at "100.5"; 0002 passes, and 307 is its 4-byte key, the 300 bytes, the separator
    // and "99".
    EXPECT_EQ(307, ORK_read_FIRST(h_, record_, sizeof record_, ORK_READ_SAME, key, &keyLength, "", 0,
                                  packet.bytes().data(), static_cast<int32_t>(packet.bytes().size())));
    EXPECT_STREQ("0002", key);
}

TEST_F(RestrictedRead, FirstReadRefusesShortAndLyingPackets) {
    File().Put("0001", "A");
    Packet packet;
    packet.Number(1).Restriction(1, ORK_OP_EQUAL, "A").Seek("0001");
    const std::string &bytes = packet.bytes();
    char key[8];
    int32_t keyLength;
    // Every shortened copy of a valid packet is refused with 7.
    for (int32_t length = 1; length < static_cast<int32_t>(bytes.size()); ++length) {
        auto copy = std::make_unique<char[]>(length);
        std::memcpy(copy.get(), bytes.data(), length);
        ORSetEnvMode(h_, -1, 0);
        EXPECT_EQ(-1, ORK_read_FIRST(h_, record_, sizeof record_, ORK_READ_SAME, key, &keyLength, "", 0,
                                     copy.get(), length))
            << length;
        EXPECT_EQ(7, ORK_geterrno(h_)) << length;
    }
    // No truncated packet stored any of its conditions.
    EXPECT_EQ(nullptr, FindHandle(h_)->restrictions) << "nothing stored from a refused packet";
    // A null packet is refused whatever length is given, including 0 and -1.
    for (int32_t length : {8, 0, -1}) {
        EXPECT_EQ(-1, ORK_read_FIRST(h_, record_, sizeof record_, 1, key, &keyLength, "", 0, nullptr, length));
        EXPECT_EQ(7, ORK_geterrno(h_)) << length;
    }
    // Without a length the counts bound the packet: more than fifty
    // conditions are refused before anything is read behind the count.
    const std::string tooMany = Packet().Number(51).bytes();
    // Length 0 leaves the counts to bound the packet; a count of 51 is refused before the bytes it
    // would claim are read.
    EXPECT_EQ(-1, ORK_read_FIRST(h_, record_, sizeof record_, 1, key, &keyLength, "", 0, tooMany.data(), 0));
    EXPECT_EQ(7, ORK_geterrno(h_));
    for (ORK_HANDLE bad : {0, -1})
        EXPECT_EQ(-1, ORK_read_FIRST(bad, record_, sizeof record_, 1, key, &keyLength, "", 0, bytes.data(),
                                     static_cast<int32_t>(bytes.size())));
    // The whole packet is still accepted after the refusals, and its condition passes 0001.
    EXPECT_EQ(5, ORK_read_FIRST(h_, record_, sizeof record_, ORK_READ_SAME, key, &keyLength, "", 0, bytes.data(),
                                static_cast<int32_t>(bytes.size())));
}

// ---- On format-1 files ----------------------------------------------------------------

using Records = std::vector<std::pair<std::string, std::string>>; // primary key, data

// A format-1 file of one layout with records, open in its own environment.
class Format1File {
  public:
    // Creates the file from the layout, opens it in an environment of its own and inserts each
    // record by its primary key.
    Format1File(const TempDir &dir, const f1::FilePlan &fileLayout, const Records &records) {
        const std::string path = dir.File("restricted.dat");
        EXPECT_EQ("", f1::CreateFormat1File(path, fileLayout));
        env_ = ORK_AllocEnv();
        h_ = ORK_OpenExt(env_, ApiName(path).c_str(), nullptr, 0, 0, nullptr);
        EXPECT_GT(h_, 0);
        for (const auto &[key, data] : records)
            EXPECT_EQ(0, ORK_insert(h_, data.data(), static_cast<int32_t>(data.size()), key.data(),
                                    static_cast<int32_t>(key.size())))
                << key << " error " << ORK_geterrno(h_);
    }
    ~Format1File() { ORK_DeAllocEnv(env_); }
    // Copying is deleted so that the environment is released only once, by the one destructor.
    Format1File(const Format1File &) = delete;
    Format1File &operator=(const Format1File &) = delete;

    ORK_HANDLE handle() const { return h_; }

  private:
    ORK_ENV env_ = 0;
    ORK_HANDLE h_ = 0;
};

// Every layout here allows 64 bytes of data.
f1::FilePlan LayoutWith(std::vector<f1::SegmentPlan> segments, int primaryKeyLength, uint8_t moreOptions1 = 0) {
    f1::FilePlan fileLayout;
    fileLayout.maxDataLength = 64;
    fileLayout.primaryKeyLength = primaryKeyLength;
    fileLayout.moreOptions1 = moreOptions1;
    fileLayout.segments = std::move(segments);
    return fileLayout;
}

TEST(RestrictedReadFormat1, TheLimitSeesTheKeysFillAndAcceptedKeysHaveTheirDescribedLength) {
    struct Case {
        const char *what;
        f1::FilePlan fileLayout;
        int32_t keyNumber;
        std::string limit;
        Keys expect;            // the key buffers handed out, as far as given
        int32_t expectedLength; // of every key handed out
    };
    const f1::SegmentPlan descending4{0, 0xFF, 0, 4, true};
    const f1::SegmentPlan ascending6{0, 0xFF, 0, 6};
    const f1::SegmentPlan onData3{1, 0, 0, 3};
    const std::string z6(6, '\0');
    // Records A, B, C on one segment per case; on descending keys C comes first and B second, and
    // the limit decides how far the scan gets.
    const Case cases[] = {
        // "C" is stored BC FF FF FF and "B" BD FF FF FF, both counting one byte.
        {"descending, limit within the fill", LayoutWith({descending4}, 4), 1, std::string("\xBD\0\0\0", 4),
         {"\xBC\xFF\xFF\xFF"}, 4},
        {"descending, limit above the fill", LayoutWith({descending4}, 4), 1, "\xBD\xFF\xFF\xFF",
         {"\xBC\xFF\xFF\xFF", "\xBD\xFF\xFF\xFF"}, 4},
        {"descending, limit shorter than the key", LayoutWith({descending4}, 4), 1, "\xBD",
         {"\xBC\xFF\xFF\xFF", "\xBD\xFF\xFF\xFF"}, 4},
        {"ascending, counted bytes only", LayoutWith({ascending6}, 6), 1, "B",
         {std::string("A\0\0\0\0\0", 6), std::string("B\0\0\0\0\0", 6)}, 6},
        {"ascending, limit longer than the key", LayoutWith({ascending6}, 6), 1, std::string("A", 1) + z6 + "\x01",
         {std::string("A\0\0\0\0\0", 6)}, 6},
        {"alternate key: its record address suffix counts", LayoutWith({ascending6, onData3}, 6), 2, "db",
         {"da", "db"}, 7},
    };
    const Records records{{"A", "da"}, {"B", "db"}, {"C", "dc"}};
    for (const Case &c : cases) {
        TempDir dir;
        Format1File file(dir, c.fileLayout, records);
        const ORK_HANDLE h = file.handle();
        // Every record passes this condition, so only the limit ends each scan.
        ORK_RESTRICTION always{1, 0, 0, ORK_OP_ALWAYS, 0, 1, 0, "x"};
        ASSERT_EQ(0, ORK_PutRestrictInfo(h, 0, &always));
        ORK_seek(h, "", 0, c.keyNumber);
        Keys keys;
        char record[128];
        int32_t result = 0;
        for (int guard = 0; guard < 10; ++guard) {
            char key[32];
            std::memset(key, 'Z', sizeof key);
            int32_t keyLength = -99;
            result = ORK_RestrictedRead(h, record, sizeof record, ORK_READ_NEXT, key, &keyLength, c.limit.data(),
                                        static_cast<int32_t>(c.limit.size()), ORK_RESTRICT_APPLY);
            if (result < 0)
                break;
            EXPECT_EQ(c.expectedLength, keyLength) << c.what;
            // A negative keyLength gives an empty key.
            keys.emplace_back(key, std::max(keyLength, 0));
        }
        // Each scan has to end at the limit, not at the end of the file.
        EXPECT_EQ(ORK_END_OF_RANGE, result) << c.what;
        ASSERT_EQ(c.expect.size(), keys.size()) << c.what;
        for (size_t i = 0; i < keys.size(); ++i)
            EXPECT_EQ(c.expect[i], keys[i].substr(0, c.expect[i].size())) << c.what << " key " << i;
    }
}

TEST(RestrictedReadFormat1, LengthPrefixedFieldsAreFoundByTheirPrefixes) {
    enum class Outcome { Passes, Rejected, Missing };
    struct Case {
        const char *key;
        int32_t field;
        int32_t op;
        std::string value;
        Outcome expect;
    };
    const Records records{
        {"K001", "\x02" "AB" "\x03" "CDE"},
        {"K002", "\xF1\x02" "XY" "\x01" "Z"},            // a one-byte length behind 0xF1
        {"K003", "\x93" "ABCD"},                           // 0x93: 3, plus 1 for the high nibble 9
        {"K004", std::string("\xF2\0\x02" "QQ" "\x02" "12" "\x01" "5", 10)}, // two-byte length
        {"K005", std::string("\xF2\0", 2)},                // a prefix cut short
        {"K006", "\x05" "AB"},                             // a length beyond the record
    };
    const Case cases[] = {
        {"K001", 0, ORK_OP_EQUAL, "K001", Outcome::Passes},
        {"K001", 1, ORK_OP_EQUAL, "AB", Outcome::Passes},
        {"K001", 2, ORK_OP_EQUAL, "CDE", Outcome::Passes},
        {"K001", 2, ORK_OP_EQUAL, "AB", Outcome::Rejected},
        {"K001", 3, ORK_OP_ALWAYS, "x", Outcome::Missing},
        {"K002", 1, ORK_OP_EQUAL, "XY", Outcome::Passes},
        {"K002", 2, ORK_OP_EQUAL, "Z", Outcome::Passes},
        {"K003", 1, ORK_OP_EQUAL, "ABCD", Outcome::Passes},
        // A number's text ends with its field, not at a separator.
        {"K004", 2, ORK_OP_NUMERIC | ORK_OP_EQUAL, "12", Outcome::Passes},
        {"K004", 3, ORK_OP_NUMERIC | ORK_OP_EQUAL, "5", Outcome::Passes},
        {"K005", 1, ORK_OP_ALWAYS, "x", Outcome::Missing},
        {"K006", 1, ORK_OP_EQUAL, "AB", Outcome::Passes},
        {"K006", 2, ORK_OP_ALWAYS, "x", Outcome::Missing},
    };
    TempDir dir;
    Format1File file(dir, LayoutWith({{0, 0xFF, 0, 4}}, 4, 0x10), records);
    const ORK_HANDLE h = file.handle();
    // With this layout the separator query gives -1.
    EXPECT_EQ(-1, ORGetEnvMode(h, -10)) << "length-prefixed fields have no separator";
    for (const Case &c : cases) {
        // Resets the error number before each case.
        ORSetEnvMode(h, -1, 0);
        ORK_RESTRICTION r{c.field, 0, 20, c.op, 0, static_cast<int32_t>(c.value.size()), 0, c.value.data()};
        ASSERT_EQ(0, ORK_PutRestrictInfo(h, 0, &r));
        ASSERT_EQ(0, ORK_seek(h, c.key, 4, 1));
        char record[128], key[8];
        int32_t keyLength = 0;
        // The record's own key as the limit: a rejected record ends the range.
        int32_t result = ORK_RestrictedRead(h, record, sizeof record, ORK_READ_SAME, key, &keyLength, c.key, 4,
                                            ORK_RESTRICT_APPLY);
        // A missing field ends the read with -1; a rejected record reads on to the next key, which
        // lies beyond the limit, so it ends the range.
        if (c.expect == Outcome::Passes)
            EXPECT_GT(result, 0) << c.key << " field " << c.field;
        else
            EXPECT_EQ(c.expect == Outcome::Rejected ? ORK_END_OF_RANGE : -1, result) << c.key << " field " << c.field;
    }
}

TEST(RestrictedReadFormat1, AFirstReadWithoutARequestLengthTakesThePacketByItsCounts) {
    TempDir dir;
    Format1File file(dir, LayoutWith({{0, 0xFF, 0, 4}}, 4), {{"K001", "A"}, {"K002", "B"}, {"K003", "B"}});
    const ORK_HANDLE h = file.handle();
    Packet packet;
    packet.Number(1).Restriction(1, ORK_OP_EQUAL, "B").Seek("K001");
    // A copy of exactly the packet's bytes: a read beyond them is caught.
    auto exact = std::make_unique<char[]>(packet.bytes().size());
    std::memcpy(exact.get(), packet.bytes().data(), packet.bytes().size());
    // Lengths 0, -1 and INT_MIN all leave the counts to bound the packet.
    for (int32_t length : {0, -1, INT_MIN}) {
        char record[64], key[8] = {};
        int32_t keyLength = 0;
        ORSetEnvMode(h, -1, 0);
        // K001 fails the condition, so the read goes on to K002.
        EXPECT_EQ(5, ORK_read_FIRST(h, record, sizeof record, ORK_READ_SAME, key, &keyLength, "", 0, exact.get(),
                                    length))
            << length << " error " << ORK_geterrno(h);
        EXPECT_STREQ("K002", key) << length;
    }
}

} // namespace
} // namespace orx::test
