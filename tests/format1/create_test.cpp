// Files made from a description are valid, empty, and take records.
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "core/core.h"
#include "format1/check.h"
#include "format1/face.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <gtest/gtest.h>

namespace orx::test {
namespace {


// Builds a valid description for the tests to vary: slot or block model, key 0 over ten bytes, key
// 1 over eight, and extraKeys further keys numbered from 2 with two segments each.
f1::FilePlan Described(bool blockModel, bool compressed, int extraKeys, int separator) {
    f1::FilePlan description;
    description.blockModel = blockModel;
    description.compressed = compressed;
    description.blockSizeCode = blockModel ? 3 : 0;
    description.maxDataLength = 100;
    description.primaryKeyLength = 10;
    description.fillPercent = blockModel ? 15 : 0;
    description.separator = separator;
    description.segments.push_back({0, 0xFF, 0, 10});
    description.segments.push_back({1, 0, 0, 8, false, 0x0001});
    // The third field steps by part and key, so key 2 gets 10 and 14, and key 3 gets 11 and 15.
    for (int k = 2; k < 2 + extraKeys; ++k) // descending, upper-case, two segments each
        for (int part = 0; part < 2; ++part)
            description.segments.push_back({k, separator >= 0 ? 2 : 0, 8 + part * 4 + k, 4, part == 1, 0x0002});
    return description;
}

// Each case creates the file, verifies it while empty, inserts 300 records through the public
// calls and verifies it again; 13 extra keys make 2 + 13 * 2 = 28 segments.
TEST(CreateFormat1, MadeFilesAreValidAndTakeRecords) {
    struct Case {
        const char *what;
        f1::FilePlan description;
    };
    const Case cases[] = {
        {"slot model", Described(false, false, 0, -1)},
        {"block model, compressed", Described(true, true, 1, -1)},
        {"many keys: key descriptions continue behind the header", Described(true, false, 13, -1)},
        {"own field separator", Described(false, false, 2, ';')},
    };
    TempDir dir;
    for (const Case &c : cases) {
        const std::string path = dir.File("made.dat");
        ASSERT_EQ("", f1::CreateFormat1File(path, c.description)) << c.what;
        EXPECT_EQ("clean", VerifyFormat1(path)) << c.what << ": the empty file";
        ORK_ENV env = ORK_AllocEnv();
        int32_t error = 0;
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
        ASSERT_GT(h, 0) << c.what << ": error " << error;
        for (int n = 0; n < 300; ++n) {
            char key[16], data[64];
            // 7919 shares no factor with 100000, so the 300 keys are distinct and arrive out of
            // order; n = 13 gives 102947 % 100000 = 2947, key "KEY0002947", exactly the ten bytes
            // of the primary key.
            std::snprintf(key, sizeof key, "KEY%07d", (n * 7919) % 100000);
            std::snprintf(data, sizeof data, "U%07d;f2 %05d;text text text;%d", n, n * 31 % 977, n);
            ASSERT_EQ(0, ORK_insert(h, data, static_cast<int32_t>(strlen(data)), key, 10))
                << c.what << " record " << n << " error " << ORK_geterrno(h);
        }
        // Mode -4 asked of a handle is expected to give the file's record count.
        EXPECT_EQ(300, ORGetEnvMode(h, -4));
        // The second check runs only after the environment holding the handle has been freed.
        ORK_DeAllocEnv(env);
        EXPECT_EQ("clean", VerifyFormat1(path)) << c.what << ": with records";
    }
}

TEST(AutoNumbering, EmptyNumericFieldsGetTheNextSequenceNumber) {
    f1::FilePlan description;
    description.maxDataLength = 40;
    description.primaryKeyLength = 4;
    // Key 0 covers four bytes; key 1's segment is the six-character field at the start of the data
    // that the cases below number.
    description.segments = {{0, 0xFF, 0, 4}, {1, 0, 0, 6, false, 0x0800}};
    TempDir dir;
    const std::string path = dir.File("numbered.dat");
    ASSERT_EQ("", f1::CreateFormat1File(path, description));
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    struct Case {
        const char *key;
        const char *data;
        const char *stored; // the data as read back
    };
    // A zero field and an all-blank field both count as empty and take 1 and 2; a given 42 is kept
    // and moves the sequence on, so the next empty field gets 43; a field that is not all digits
    // is stored as it is and does not advance the sequence, so A006 gets 44.
    const Case cases[] = {
        {"A001", "000000 first", "000001 first"},
        {"A002", "       second", "000002 second"},
        {"A003", "000042 given", "000042 given"},
        {"A004", "000000 after", "000043 after"},
        {"A005", "12x456 not a number", "12x456 not a number"},
        {"A006", "000000 last", "000044 last"},
    };
    for (const Case &c : cases)
        ASSERT_EQ(0, ORK_insert(h, c.data, static_cast<int32_t>(strlen(c.data)), c.key, 4)) << c.key;
    // With an empty number field, ORK_write fails with -1 and error 3 instead of numbering the
    // record.
    EXPECT_EQ(-1, ORK_write(h, "000000 x", 8, "A007", 4)) << "a write that may replace needs a number";
    EXPECT_EQ(3, ORK_geterrno(h));
    for (const Case &c : cases) {
        char buffer[64];
        ASSERT_EQ(0, ORK_seek(h, c.key, 4, 1));
        // The record read back begins with its four-byte primary key, which the comparison skips.
        int32_t n = ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME);
        ASSERT_GT(n, 4);
        EXPECT_EQ(c.stored, std::string(buffer + 4, n - 4)) << c.key;
    }
    ORK_DeAllocEnv(env);
    EXPECT_EQ("clean", VerifyFormat1(path));
}

TEST(DropKey, TheKeyGoesAndLaterKeysMoveDown) {
    TempDir dir;
    const std::string path = dir.File("drop.dat");
    ASSERT_EQ("", f1::CreateFormat1File(path, Described(true, false, 2, -1)));
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    for (int n = 0; n < 400; ++n) {
        char key[16], data[64];
        std::snprintf(key, sizeof key, "KEY%07d", n);
        std::snprintf(data, sizeof data, "U%07dtext %04d text %d", n, (n * 37) % 400, n);
        ASSERT_EQ(0, ORK_insert(h, data, static_cast<int32_t>(strlen(data)), key, 10));
    }
    // Lists every record in the order of the given API key, starting from an empty key and reading
    // forward until a negative result.
    auto order = [&](int key) {
        std::vector<std::string> records;
        char buffer[128];
        ORK_seek(h, "", 0, key);
        for (int32_t n; (n = ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) >= 0;)
            records.emplace_back(buffer, n);
        return records;
    };
    // API key numbers run one above the driver's, so key 4 here is driver key 3, the third
    // alternate key of the four keys Described makes with two extra keys.
    const std::vector<std::string> third = order(4);
    Handle &handle = *FindHandle(h);
    // Dropping key 0 is refused by throwing RaisedError, with error 6 left on the handle.
    EXPECT_THROW(handle.driver->DropKey(handle, 0), RaisedError) << "key 0 stays";
    EXPECT_EQ(6, handle.error);
    ASSERT_EQ(0, handle.driver->DropKey(handle, 1));
    // Once driver key 1 is gone, the old driver key 3 becomes driver key 2, reached as API key 3,
    // with the same records in the same order.
    EXPECT_EQ(third, order(3)) << "the old third alternate key is now the second";
    // Only three keys remain, so API key 4 no longer exists and seeking on it fails with error 6.
    EXPECT_EQ(-1, ORK_seek(h, "", 0, 4));
    EXPECT_EQ(6, ORK_geterrno(h));
    ORK_DeAllocEnv(env);
    EXPECT_EQ("clean", VerifyFormat1(path));
}

// A block-model file of 1 KiB blocks with one key over an 8-byte key area
// and up to 200 data bytes a part.
f1::FilePlan OneKeyBlockModel(uint32_t recordLimit) {
    f1::FilePlan description;
    description.blockModel = true;
    description.maxDataLength = 200;
    description.primaryKeyLength = 8;
    // The tests pass 0 for a file with no record limit.
    description.recordLimit = recordLimit;
    description.segments = {{0, 0xFF, 0, 8}};
    return description;
}

TEST(SegmentFiles, AFullMainFileContinuesInSegmentFiles) {
    TempDir dir;
    const std::string path = dir.File("grows.dat");
    ASSERT_EQ("", f1::CreateFormat1File(path, OneKeyBlockModel(0)));
    ORK_ENV env = ORK_AllocEnv();
    ASSERT_EQ(0, ORSetEnvMode(env, 5, 1)); // segment files of at most about 1 MiB
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    // 7000 records of 180 bytes are 1,260,000 data bytes, already past the segment size set above
    // before any block overhead.
    const int records = 7000; // about 1.5 MiB of data
    for (int n = 0; n < records; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "R%07d", n);
        std::string data(180, static_cast<char>('a' + n % 26));
        // Each record's data begins with its own eight-byte key.
        data.replace(0, 8, key);
        ASSERT_EQ(0, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), key, 8)) << n << " error " << ORK_geterrno(h);
    }
    // Closing and reopening makes the count below come from a newly opened handle reading the main
    // and segment files.
    ORK_close(h);
    EXPECT_TRUE(std::ifstream(path + ".001").good()) << "segment file 1 was made";
    h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    int count = 0;
    char buffer[256];
    // An empty key on the primary key starts the scan before the first record.
    ORK_seek(h, "", 0, 1);
    while (ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT) > 0)
        ++count;
    EXPECT_EQ(records, count);
    ORK_DeAllocEnv(env);
    // Only the first 2000 characters of the report are compared, which keeps a failure message
    // short while "clean" must still match exactly.
    EXPECT_EQ("clean", VerifyFormat1(path).substr(0, 2000));
}

// A full file refuses the insert with 24 ("File full") and stays valid: by
// its record limit, and in the block model when the last segment file its
// block size allows (segments 0..3 with 1 KiB blocks) reaches the size limit.
TEST(SegmentFiles, AFullFileRefusesWith24AndStaysValid) {
    struct Case {
        const char *what;
        uint32_t recordLimit;
        size_t dataLength; // 900 bytes take five parts of at most 200
    };
    // The first case stops at its limit of 40 records of 100 bytes; the second has no limit and
    // stores 900-byte records until segment file .003 is full.
    const Case cases[] = {{"record limit", 40, 100}, {"every segment file full", 0, 900}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.File("full.dat");
        ASSERT_EQ("", f1::CreateFormat1File(path, OneKeyBlockModel(c.recordLimit)));
        ORK_ENV env = ORK_AllocEnv();
        ASSERT_EQ(0, ORSetEnvMode(env, 5, 1)); // segment files of at most about 1 MiB
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
        int stored = 0;
        // The 20000 cap only keeps the loop finite; both cases stop earlier at the first refused
        // insert, leaving stored as the number of successes.
        for (; stored < 20000; ++stored) {
            char key[16];
            std::snprintf(key, sizeof key, "R%07d", stored);
            std::string data(c.dataLength, static_cast<char>('a' + stored % 26));
            if (ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), key, 8) != 0)
                break;
        }
        EXPECT_EQ(24, ORK_geterrno(h)) << "after " << stored << " records";
        if (c.recordLimit) {
            EXPECT_EQ(static_cast<int>(c.recordLimit), stored);
        } else {
            EXPECT_TRUE(std::ifstream(path + ".003").good()) << "the last segment file was made";
        }
        // The refused insert adds no record: the count still equals the successful inserts.
        EXPECT_EQ(stored, ORGetEnvMode(h, -4));
        // The driver's own check of the still open file must find no problems.
        EXPECT_TRUE(f1::CheckFile(f1::AsFormat1(*FindHandle(h))).empty());
        ORK_DeAllocEnv(env);
        EXPECT_EQ("clean", VerifyFormat1(path).substr(0, 2000));
    }
}

TEST(CreateFormat1, DescriptionsThatNoFileCanHaveAreRefused) {
    struct Case {
        const char *what;
        void (*change)(f1::FilePlan &);
    };
    // Each change breaks one rule on its own, applied to an otherwise valid slot-model
    // description.
    const Case cases[] = {
        {"block size code 128", [](f1::FilePlan &d) { d.blockSizeCode = 128; }},
        {"a key number skipped", [](f1::FilePlan &d) { d.segments[1].key = 3; }},
        {"no key", [](f1::FilePlan &d) { d.segments.clear(); }},
        {"compression in the slot model", [](f1::FilePlan &d) { d.compressed = true; }},
        {"a separator above 255", [](f1::FilePlan &d) { d.separator = 256; }},
        {"a record part larger than a data block",
         [](f1::FilePlan &d) {
             d.blockModel = true;
             d.blockSizeCode = 0;
             // One byte more than the largest record part a data block of this block size can
             // hold.
             d.maxDataLength = f1::MostDataLength(d) + 1;
         }},
    };
    TempDir dir;
    const std::string path = dir.File("refused.dat");
    for (const Case &c : cases) {
        // Each case starts from a fresh valid description, so earlier changes never carry over.
        f1::FilePlan bad = Described(false, false, 0, -1);
        c.change(bad);
        // A refusal is a nonempty message; an empty string means success, as the other tests
        // assert.
        EXPECT_NE("", f1::CreateFormat1File(path, bad)) << c.what;
        // The shared path must still not exist, so a refused create leaves no file behind, not
        // even a partial one.
        EXPECT_FALSE(std::ifstream(path).good()) << c.what << ": no file is made";
    }
}

} // namespace
} // namespace orx::test
