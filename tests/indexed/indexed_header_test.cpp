// Indexed-file headers: the codec and its bound checks, corrupt headers at
// open, files shorter than their count, and counts and limits whose records
// would lie beyond what 32-bit offsets reach.
#include "helpers/indexed_file.h"
#include "helpers/temp_dir.h"

#include "indexed/indexed_header.h"

#include <orxio/orxio.h>

#include <cstring>
#include <gtest/gtest.h>

namespace orx::test {
namespace {

TEST(IndexedHeaderCodec, DecodesBigEndianFields) {
    IndexedRecipe recipe;
    recipe.magic = "[Lemind]";
    recipe.recordLength = 0x1234;
    recipe.recordLimit = 0x01020304;
    recipe.recordCount = 0xA0B0C0D0;
    recipe.flags = 0x08;
    recipe.separator = 0x7C;
    std::string image = IndexedImage(recipe);
    IndexedHeader header;
    ASSERT_EQ(IndexedHeaderStatus::Ok,
              DecodeIndexedHeader(reinterpret_cast<const uint8_t *>(image.data()), 20, header));
    EXPECT_EQ(0, std::memcmp(header.magic, "[Lemind]", 8));
    EXPECT_EQ(0x1234, header.recordLength);
    EXPECT_EQ(0x01020304u, header.recordLimit);
    EXPECT_EQ(0xA0B0C0D0u, header.recordCount);
    EXPECT_EQ(0x7C, SeparatorOf(header));
    uint8_t encoded[20];
    EncodeIndexedHeader(header, encoded);
    EXPECT_EQ(image.substr(0, 20), std::string(reinterpret_cast<char *>(encoded), 20));
}

TEST(IndexedHeaderCodec, RefusesWhatIsNoHeader) {
    std::string image = IndexedImage(IndexedRecipe{});
    const auto *bytes = reinterpret_cast<const uint8_t *>(image.data());
    IndexedHeader header;
    // Every size from 0 to 19 is too short, and a null pointer counts as too short even when the
    // size claims 20.
    for (size_t size = 0; size < 20; ++size)
        EXPECT_EQ(IndexedHeaderStatus::TooShort, DecodeIndexedHeader(bytes, size, header)) << size;
    EXPECT_EQ(IndexedHeaderStatus::TooShort, DecodeIndexedHeader(nullptr, 20, header));
    std::string wrong = image;
    wrong[1] = 'o';
    EXPECT_EQ(IndexedHeaderStatus::BadMagic,
              DecodeIndexedHeader(reinterpret_cast<const uint8_t *>(wrong.data()), 20, header));
    std::string zero = image;
    // Bytes 8 and 9 hold the record length, so zeroing both gives the ZeroLength status.
    zero[8] = zero[9] = '\0';
    EXPECT_EQ(IndexedHeaderStatus::ZeroLength,
              DecodeIndexedHeader(reinterpret_cast<const uint8_t *>(zero.data()), 20, header));
}

TEST(IndexedHeaderCodec, SeparatorFlags) {
    IndexedHeader header;
    header.separatorByte = '|';
    EXPECT_EQ(0x8A, SeparatorOf(header));
    header.flags = 0x08;
    EXPECT_EQ('|', SeparatorOf(header));
    header.flags = 0x10;
    EXPECT_EQ(-1, SeparatorOf(header));
    header.flags = 0x18;
    EXPECT_EQ(-1, SeparatorOf(header));
    // 0xE7 has neither bit 0x08 nor 0x10 set, so the separator stays the default 0x8A.
    header.flags = 0xE7; // bits other than 0x08 and 0x10 mean nothing
    EXPECT_EQ(0x8A, SeparatorOf(header));
}

TEST(IndexedHeaderCodec, RecordOffsetsStayBelowTwoGiB) {
    EXPECT_EQ(512, IndexedRecordOffset(1, 0));
    // Records start after a 512-byte area, so record 7 of length 40 lies at 512 + 280 = 792.
    EXPECT_EQ(512 + 40 * 7, IndexedRecordOffset(40, 7));
    EXPECT_EQ(-1, IndexedRecordOffset(40, -1));
    EXPECT_EQ(-1, IndexedRecordOffset(0, 0));
    for (uint16_t length : {uint16_t{1}, uint16_t{3}, uint16_t{40}, uint16_t{4096}, uint16_t{65535}}) {
        // For length 65535 the addressable count is 32768: record 32767 starts at 2147385857 and
        // ends at 2147451392, below 2^31, while record 32768 would end past it.
        int64_t last = IndexedAddressableRecords(length) - 1;
        int64_t offset = IndexedRecordOffset(length, last);
        ASSERT_GE(offset, 0) << length;
        EXPECT_LE(offset + length, int64_t{0x80000000}) << length;
        EXPECT_EQ(-1, IndexedRecordOffset(length, last + 1)) << length;
        EXPECT_EQ(-1, IndexedRecordOffset(length, int64_t{0xFFFFFFFF})) << length;
    }
}

class IndexedCorruptTest : public ::testing::Test {
  protected:
    // The environment is made in the member initializer and freed here, so every test opens its
    // files in a fresh one.
    void TearDown() override { ORK_DeAllocEnv(env); }

    // The open's error number, or 0 with the handle in *h.
    int32_t OpenImage(const std::string &image, ORK_HANDLE *h = nullptr, int32_t flags = 0) {
        // Each call overwrites c.dat and keeps its path so a test can compare the file's bytes
        // afterwards.
        path = dir.Write("c.dat", image);
        int32_t error = -1;
        ORK_HANDLE handle = ORK_OpenExt(env, path.c_str(), nullptr, 0, flags, &error);
        if (h)
            *h = handle;
        if (handle == -1) {
            EXPECT_NE(0, error);
        }
        return handle == -1 ? error : 0;
    }

    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    std::string path;
};

TEST_F(IndexedCorruptTest, HeaderShorterThanTwentyBytes) {
    std::string image = IndexedImage(IndexedRecipe{});
    // Sizes from 8 up keep the whole magic, so these fail as truncated headers with error 5 rather
    // than as a wrong magic.
    for (size_t size = 8; size < 20; ++size)
        EXPECT_EQ(5, OpenImage(image.substr(0, size))) << size << " bytes";
    ORK_HANDLE h = 0;
    EXPECT_EQ(0, OpenImage(image.substr(0, 20), &h)) << "exactly the header: an empty file";
    char buffer[32];
    EXPECT_EQ(-1, ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME));
    EXPECT_EQ(4, ORK_geterrno(h));
    EXPECT_EQ(0, ORK_write(h, "first", 5, "0", 1)) << "the first record goes to offset 512";
    ORK_close(h);
    std::string bytes = FileBytes(path);
    // The first record lands at offset 512 and takes 16 bytes, the default record length, with
    // bytes 20 to 511 left as zeros.
    ASSERT_EQ(512u + 16u, bytes.size());
    EXPECT_EQ(std::string(492, '\0'), bytes.substr(20, 492));
    EXPECT_EQ(std::string("first") + std::string(11, '\0'), bytes.substr(512));
}

TEST_F(IndexedCorruptTest, RecordLengthZero) {
    IndexedRecipe recipe;
    recipe.recordLength = 0;
    recipe.recordCount = 5;
    // A zero record length is refused at open with error 29 even though the count says 5.
    EXPECT_EQ(29, OpenImage(IndexedImage(recipe)));
}

TEST_F(IndexedCorruptTest, FileShorterThanItsCount) {
    IndexedRecipe recipe;
    recipe.records = {"zero", "one", "two"};
    recipe.recordCount = 10;
    std::string image = IndexedImage(recipe);
    // Four bytes of record 3 exist, so the file claims 10 records but holds only records 0 to 2 in
    // full.
    image += "half"; // part of record 3
    ORK_HANDLE h = 0;
    ASSERT_EQ(0, OpenImage(image, &h));
    EXPECT_EQ(10, ORGetEnvMode(h, -4));
    char buffer[24];
    EXPECT_EQ(24, ORK_ExtReadDirect(h, buffer, sizeof buffer, 0, 0, 2));
    // The direct read of record 2 leaves the position there, so NEXT targets the partial record 3.
    EXPECT_EQ(-1, ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) << "record 3 is cut short";
    EXPECT_EQ(4, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_ExtReadDirect(h, buffer, sizeof buffer, 0, 0, 9));
    EXPECT_EQ(4, ORK_geterrno(h));
    // A write inside the count fills the hole; the count stays.
    EXPECT_EQ(0, ORK_write(h, "five", 4, "5", 1));
    EXPECT_EQ(10, ORGetEnvMode(h, -4));
    EXPECT_EQ(24, ORK_ExtReadDirect(h, buffer, sizeof buffer, 0, 0, 5));
    EXPECT_EQ(0, std::memcmp(buffer, "00000005five", 12));
}

TEST_F(IndexedCorruptTest, CountsAndLimitsBeyondThirtyTwoBitOffsets) {
    IndexedRecipe recipe;
    recipe.recordLength = 65535;
    recipe.recordCount = 0xFFFFFFFF;
    recipe.recordLimit = 0xFFFFFFFF;
    recipe.records = {"only"};
    ORK_HANDLE h = 0;
    ASSERT_EQ(0, OpenImage(IndexedImage(recipe), &h));
    std::string before = FileBytes(path);
    std::vector<char> buffer(8 + 65535);
    const int32_t size = static_cast<int32_t>(buffer.size());
    // Record 0 is the only record present in the file, so READ_SAME succeeds while every other
    // record number fails.
    EXPECT_EQ(size, ORK_read(h, buffer.data(), size, ORK_READ_SAME));
    // Record 32767 ends just below 2 GiB; 32768 would not. Neither is in the
    // file: both reads end in error 4, and no seek goes anywhere else.
    for (int32_t n : {1, 32767, 32768, 65537, 0x7FFFFFFF}) {
        EXPECT_EQ(-1, ORK_ExtReadDirect(h, buffer.data(), size, 0, 0, n)) << n;
        EXPECT_EQ(4, ORK_geterrno(h)) << n;
    }
    // Moving to record 0x7FFFFFFF checks that stepping to the next record does not overflow the
    // 32-bit record number.
    ASSERT_EQ(0, ORK_setpos(h, 0x7FFFFFFF));
    EXPECT_EQ(-1, ORK_read(h, buffer.data(), size, ORK_READ_NEXT)) << "no overflow past 2^31 - 1";
    EXPECT_EQ(4, ORK_geterrno(h));
    // Writes: beyond 2 GiB the file is full; 0xFFFFFFFF (the count) also.
    for (const char *key : {"32768", "4294967295", "99999999"}) {
        EXPECT_EQ(-1, ORK_write(h, "x", 1, key, static_cast<int32_t>(std::strlen(key)))) << key;
        EXPECT_EQ(24, ORK_geterrno(h)) << key;
    }
    // None of the refused writes may change a byte of the file.
    EXPECT_EQ(before, FileBytes(path));
    ORK_close(h);

    // A large record length with a small count: the limit guards, the
    // offsets stay exact.
    recipe.recordCount.reset();
    recipe.recordLimit = 0;
    recipe.records = {"a", "b"};
    ASSERT_EQ(0, OpenImage(IndexedImage(recipe), &h));
    EXPECT_EQ(0, ORK_write(h, "c", 1, "2", 1));
    EXPECT_EQ(size, ORK_ExtReadDirect(h, buffer.data(), size, 0, 0, 2));
    EXPECT_EQ(0, std::memcmp(buffer.data(), "00000002c", 9));
    EXPECT_EQ(512u + 3u * 65535u, FileBytes(path).size());
}

TEST_F(IndexedCorruptTest, HeaderChangedUnderTheHandle) {
    IndexedRecipe recipe;
    recipe.records = {"zero"};
    ORK_HANDLE h = 0;
    ASSERT_EQ(0, OpenImage(IndexedImage(recipe), &h));
    // Another program rewrites the header with another record length.
    recipe.recordLength = 32;
    // The header is rewritten while the handle stays open; the next write must notice that the
    // record length no longer matches.
    dir.Write("c.dat", IndexedImage(recipe));
    const std::string before = FileBytes(path);
    EXPECT_EQ(-1, ORK_write(h, "x", 1, "0", 1));
    EXPECT_EQ(29, ORK_geterrno(h));
    EXPECT_EQ(before, FileBytes(path)) << "nothing written with the wrong record length";
    // ... or cuts the file below its header.
    dir.Write("c.dat", std::string("[Orxind]\0\x10", 10));
    EXPECT_EQ(-1, ORK_write(h, "x", 1, "0", 1));
    EXPECT_EQ(29, ORK_geterrno(h));
    EXPECT_STREQ("Unable to access Indexed file header", ORK_strerr(h));
    ORK_close(h);
}

TEST_F(IndexedCorruptTest, RandomHeadersNeverCrash) {
    uint32_t seed = 12345;
    auto next = [&seed] {
        // A fixed seed and linear congruential step make the 200 random headers the same on every
        // run.
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (int round = 0; round < 200; ++round) {
        std::string image = IndexedImage(IndexedRecipe{});
        // Only bytes 8 to 19 are randomized, so the magic stays valid and open fails only on the
        // other fields.
        for (size_t i = 8; i < 20; ++i)
            image[i] = static_cast<char>(next());
        // Between 0 and 699 filler bytes follow the header, so records may be whole, partial or
        // absent.
        image.resize(20 + next() % 700, '\x41');
        ORK_HANDLE h = 0;
        int32_t error = OpenImage(image, &h);
        if (error != 0) {
            EXPECT_TRUE(error == 5 || error == 29) << error;
            continue;
        }
        char buffer[128];
        // Whatever the header, each read must return a length, -2, or -1 with error 4.
        for (int32_t mode : {1, 2, 2, 3}) {
            int32_t got = ORK_read(h, buffer, sizeof buffer, mode);
            EXPECT_TRUE(got == -1 || got == -2 || got > 0);
            if (got == -1) {
                EXPECT_EQ(4, ORK_geterrno(h));
            }
        }
        // A write may fail only with error 4 or 24; reaching close without a crash is the test's
        // main check.
        int32_t wrote = ORK_write(h, "r", 1, "1", 1);
        if (wrote == -1) {
            int32_t e = ORK_geterrno(h);
            EXPECT_TRUE(e == 4 || e == 24) << e;
        }
        ORK_close(h);
    }
}

} // namespace
} // namespace orx::test
