// File and key descriptions of format-1, format-2 and indexed files.
#include "helpers/indexed_file.h"
#include "helpers/made_file.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace orx::test {
namespace {

// Builds a format-1 keyed file from a plan, stores three records through ORK_write, and checks
// what ORDescribeFile and ORDescribeIndex report about it.
TEST(DescribeFile, Format1FileAndItsKeys) {
    TempDir dir;
    f1::FilePlan plan;
    plan.maxDataLength = 80;
    plan.primaryKeyLength = 6;
    plan.recordLimit = 500;
    plan.separator = '|';
    // Block size code 1 is reported back as 2 in blockKiB.
    plan.blockSizeCode = 1;
    // One six-byte segment for key 0 in field 0xFF, then two segments for key 1 of 4 and 2 bytes.
    // Both keys therefore come out 6 bytes long, and the file has 3 segments.
    plan.segments = {{0, 0xFF, 0, 6, false, 0, 0}, {1, 1, 2, 4, true, 0x01, ' '}, {1, 0xFF, 0, 2, false, 0, 0}};
    MadeFile made = MakeAndOpen(dir, "keyed.dat", plan);
    ASSERT_GT(made.h, 0);
    // Each record is 8 bytes with the key's last digit spliced in before the separator, so key
    // "000002" stores "ab1232|x".
    for (const char *key : {"000001", "000002", "000003"})
        ASSERT_EQ(0, ORK_write(made.h, (std::string("ab123") + key[5] + "|x").c_str(), 8, key, 6));

    OR_FILE_INFO file{};
    // ORDescribeFile returns 1 on success and 0 on failure, as the null-info and zero-handle calls
    // further down show.
    ASSERT_EQ(1, ORDescribeFile(made.h, &file));
    EXPECT_EQ(500, file.maxRecords);
    EXPECT_EQ(0, file.maxRecordsHigh);
    EXPECT_EQ(3, file.records);
    EXPECT_EQ(0, file.recordsHigh);
    EXPECT_EQ(0x4F525831, file.identity); // "ORX1"
    // Only the separator flag is set; the compression flag is absent.
    EXPECT_EQ(OR_FILE_SEPARATOR, file.flags);
    EXPECT_EQ(OR_FORMAT_KEYED, file.format);
    EXPECT_EQ(80, file.maxDataLength);
    EXPECT_EQ(2, file.keys);
    EXPECT_EQ(2, file.blockKiB);
    EXPECT_EQ(3, file.segments);
    EXPECT_EQ('|', file.separator);

    OR_KEY_INFO keys[2];
    OR_SEGMENT_INFO segments[3];
    // Both counts are in-out: the starting 9 and -1 are replaced by the 2 keys and 3 segments
    // counted from key 0.
    int32_t keyCount = 9, segmentCount = -1;
    ASSERT_EQ(1, ORDescribeIndex(made.h, 0, &keyCount, &segmentCount, keys, segments));
    EXPECT_EQ(2, keyCount);
    EXPECT_EQ(3, segmentCount);
    EXPECT_EQ(6, keys[0].length);
    EXPECT_STREQ("#0", keys[0].name);
    EXPECT_EQ(6, keys[1].length); // the stored address suffix is not counted
    EXPECT_EQ(2, keys[1].segments);
    EXPECT_EQ(0x01, keys[1].flags);
    EXPECT_STREQ("#1", keys[1].name);
    EXPECT_EQ(4, segments[1].length);
    EXPECT_EQ(' ', segments[1].pad);
    EXPECT_EQ(2, segments[1].offset);
    EXPECT_EQ(1, segments[1].field);
    EXPECT_EQ(0x01, segments[1].flags);
    // The last segment continues key 1 yet lies in field 0xFF, like key 0's segment.
    EXPECT_EQ(0xFF, segments[2].field);

    // From key 1, without key records: its two segments.
    keyCount = 2;
    segmentCount = 0;
    OR_SEGMENT_INFO fromOne[2];
    // With the key array null, only segments are filled, starting from key 1's first segment, so
    // fromOne[0] is the four-byte one.
    ASSERT_EQ(1, ORDescribeIndex(made.h, 1, &keyCount, &segmentCount, nullptr, fromOne));
    EXPECT_EQ(2, segmentCount);
    EXPECT_EQ(4, fromOne[0].length);

    EXPECT_EQ(0, ORDescribeFile(made.h, nullptr));
    EXPECT_EQ(0, ORDescribeFile(0, &file));
    // Null count pointers make the call fail with 0.
    EXPECT_EQ(0, ORDescribeIndex(made.h, 0, nullptr, nullptr, keys, segments));
    ORK_DeAllocEnv(made.env);
}

// described_f2: a record limit of 2^32 + 7, named keys, a descending segment,
// 8 KiB blocks, compressed data, separator '|', header bytes 40..47 set.
TEST(DescribeFile, Format2FileWithHighWordsAndKeyNames) {
    TempDir dir;
    // The fixture is copied into the temporary directory, so the patch below changes only the
    // copy.
    const std::string path = dir.Write("described.dat", FileContents(TestDataDir() + "/catalog/described_f2.dat"));
    {
        // The record count's high word, as a file of more than 2^32 records has it.
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        // Offset 2056 holds the record count's high word, stored most significant byte first, so
        // these four bytes read as 1.
        file.seekp(2056);
        file.write("\0\0\0\1", 4);
    }
    const ORK_ENV env = ORK_AllocEnv();
    const ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);

    OR_FILE_INFO file{};
    ASSERT_EQ(1, ORDescribeFile(h, &file));
    // 2^32 + 7 splits into a low word of 7 and a high word of 1.
    EXPECT_EQ(7, file.maxRecords);
    EXPECT_EQ(1, file.maxRecordsHigh);
    EXPECT_EQ(2, file.records);
    EXPECT_EQ(1, file.recordsHigh);
    EXPECT_EQ(0x05060708, file.headerWord5);
    EXPECT_EQ(0x01020304, file.headerWord6);
    EXPECT_EQ(0x4F525832, file.identity); // "ORX2"
    // This fixture sets both the separator flag and the compression flag.
    EXPECT_EQ(OR_FILE_SEPARATOR | OR_FILE_COMPRESSED, file.flags);
    EXPECT_EQ(OR_FORMAT_KEYED2, file.format);
    EXPECT_EQ(60, file.maxDataLength);
    EXPECT_EQ(2, file.keys);
    EXPECT_EQ(8, file.blockKiB);
    EXPECT_EQ(3, file.segments);
    EXPECT_EQ(0, file.options3);
    EXPECT_EQ('|', file.separator);

    OR_KEY_INFO keys[2];
    OR_SEGMENT_INFO segments[3];
    // Two keys fit the arrays exactly; segmentCount starts at 0 and comes back as 3.
    int32_t keyCount = 2, segmentCount = 0;
    ASSERT_EQ(1, ORDescribeIndex(h, 0, &keyCount, &segmentCount, keys, segments));
    EXPECT_EQ(3, segmentCount);
    EXPECT_EQ(6, keys[0].length); // key 0 with flag 0x01: its suffix is not counted
    EXPECT_STREQ("CUSTNO", keys[0].name);
    EXPECT_EQ(0xFF, segments[0].field);
    // 10 + the descending segment's length byte 0x84; the alternate key's suffix not counted.
    EXPECT_EQ(142, keys[1].length);
    EXPECT_EQ(2, keys[1].segments);
    EXPECT_STREQ("NAME_AND_CITY_OF_CUSTOMR", keys[1].name); // all 24 bytes
    EXPECT_EQ(10, segments[1].length);
    EXPECT_EQ(' ', segments[1].pad);
    EXPECT_EQ(1, segments[1].field);
    EXPECT_EQ(0x02, segments[1].flags);
    // 0x84 is 132, so 10 + 132 gives key 1's total of 142.
    EXPECT_EQ(0x84, segments[2].length);
    EXPECT_EQ(1, segments[2].offset);
    EXPECT_EQ(2, segments[2].field);
    // Flag 0x80 is the one the descending segment carries.
    EXPECT_EQ(0x80, segments[2].flags);
    ORK_DeAllocEnv(env);
}

// An indexed image built from a recipe is described as one key with a single eight-byte segment,
// no block size and no identity.
TEST(DescribeFile, IndexedFileHasOneKeyOfEightDigits) {
    TempDir dir;
    IndexedRecipe recipe;
    recipe.recordLength = 24;
    recipe.recordLimit = 10;
    // Recipe flags 0x08 are reported as OR_FILE_SEPARATOR alone.
    recipe.flags = 0x08;
    recipe.separator = ';';
    recipe.records = {"one", "two"};
    const std::string path = dir.Write("plain.idx", IndexedImage(recipe));
    const ORK_ENV env = ORK_AllocEnv();
    const ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    OR_FILE_INFO file{};
    ASSERT_EQ(1, ORDescribeFile(h, &file));
    EXPECT_EQ(OR_FORMAT_INDEXED, file.format);
    EXPECT_EQ(10, file.maxRecords);
    EXPECT_EQ(2, file.records);
    EXPECT_EQ(24, file.maxDataLength);
    EXPECT_EQ(OR_FILE_SEPARATOR, file.flags);
    EXPECT_EQ(1, file.keys);
    EXPECT_EQ(0, file.blockKiB);
    EXPECT_EQ(1, file.segments);
    EXPECT_EQ(';', file.separator);
    EXPECT_EQ(0, file.identity);

    OR_KEY_INFO key{};
    OR_SEGMENT_INFO segment{};
    // keyCount starts at 4 but comes back as the file's single key, so one-element outputs
    // suffice.
    int32_t keyCount = 4, segmentCount = 0;
    ASSERT_EQ(1, ORDescribeIndex(h, 0, &keyCount, &segmentCount, &key, &segment));
    EXPECT_EQ(1, keyCount);
    EXPECT_EQ(1, segmentCount);
    EXPECT_STREQ("#1", key.name);
    EXPECT_EQ(1, key.segments);
    EXPECT_EQ(8, segment.length);
    EXPECT_EQ(0, segment.offset);
    EXPECT_EQ(0xFF, segment.field);
    EXPECT_EQ(0, segment.flags);
    ORK_DeAllocEnv(env);
}

} // namespace
} // namespace orx::test
