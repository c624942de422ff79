// Writes at the edges of what a record can hold: data offsets far beyond the
// data, offsets whose end overflows, and record parts larger than a data
// block are refused before anything changes; offsets within bounds extend the
// record with zeros.
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "format1/format1.h"
#include "format1/face.h"

#include <orxio/orxio.h>

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace orx::test {
namespace {

constexpr int kArea = 8;
const std::string kKey1 = "K0000001", kKey2 = "K0000002";
const std::string kFirstData = "abcdefghij";

// Bytes that do not compress.
std::string Noise(size_t length) {
    std::mt19937 random(11);
    std::string bytes(length, '\0');
    for (char &c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

struct Shape {
    bool blockModel;
    bool compressed;
    int maxData;  // as created; 0: the most a data block holds
    int patchMax; // above 0: header offset 8 rewritten, as a file made elsewhere may have it
};

const Shape kSlot = {false, false, 60, 0};
const Shape kBlock = {true, false, 60, 0};
const Shape kBlockTooLong = {true, false, 600, 3000};     // 1 KiB blocks
const Shape kCompressedTooLong = {true, true, 600, 3000}; // 1 KiB blocks
const Shape kCompressedMost = {true, true, 0, 0};

// An 8-byte primary key and an alternate key on data bytes 0..3, 1 KiB
// blocks, one record kKey1 holding kFirstData.
std::string MakeFile(const TempDir &dir, const Shape &shape) {
    f1::FilePlan description;
    description.blockModel = shape.blockModel;
    description.compressed = shape.compressed;
    description.maxDataLength = shape.maxData;
    description.primaryKeyLength = kArea;
    description.segments = {{0, 0xFF, 0, kArea}, {1, 0, 0, 4}};
    if (description.maxDataLength == 0)
        description.maxDataLength = f1::MostDataLength(description);
    const std::string path = dir.File("bounds.dat");
    EXPECT_EQ("", f1::CreateFormat1File(path, description));
    if (shape.patchMax) {
        std::string image = FileContents(path);
        image[8] = static_cast<char>(shape.patchMax >> 8);
        image[9] = static_cast<char>(shape.patchMax);
        dir.Write("bounds.dat", image);
    }
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    EXPECT_EQ(0, ORK_insert(h, kFirstData.data(), int32_t(kFirstData.size()), kKey1.data(), kArea));
    ORK_DeAllocEnv(env);
    return path;
}

// The data of a record, or "error N".
std::string ReadData(ORK_HANDLE h, const std::string &key) {
    if (ORK_seek(h, key.data(), kArea, 1) != 0)
        return "error " + std::to_string(ORK_geterrno(h));
    std::string buffer(300000, '\0');
    const int32_t n = ORK_read(h, buffer.data(), int32_t(buffer.size()), ORK_READ_SAME);
    if (n < 0)
        return "error " + std::to_string(ORK_geterrno(h));
    return buffer.substr(kArea, size_t(n) - kArea);
}

// Each case writes once into a file holding kKey1. A refused write leaves
// every byte as it was; a stored one reads back as expected.
TEST(WriteBounds, WritesAtTheEdgesOfWhatARecordHolds) {
    struct Case {
        const char *what;
        Shape shape;
        const std::string &key;
        int32_t mode;
        int32_t offset;
        std::string data;
        int32_t error;        // 0: the write is stored
        std::string expected; // the written record's data afterwards
    };
    const int32_t kMostParts = f1::kMostRecordParts;
    const std::string x20(20, 'x');
    const Case cases[] = {
        // Refused.
        {"slot model: an offset far beyond the data", kSlot, kKey1, ORK_WRITE_UPDATE, 60000, x20, 13, ""},
        {"slot model: an end one byte beyond the data", kSlot, kKey1, ORK_WRITE_UPDATE, kArea + 41, x20, 13, ""},
        {"an end beyond 2^31", kBlock, kKey1, ORK_WRITE_UPDATE, INT32_MAX, x20, 32, ""},
        {"an end beyond the most parts a record has", kBlock, kKey1, ORK_WRITE_UPDATE,
         kArea + 60 * kMostParts - 10, x20, 13, ""},
        {"data longer than the most parts hold", kBlock, kKey2, ORK_WRITE_INSERT, 0,
         std::string(size_t(60 * kMostParts + 1), 'x'), 13, ""},
        {"a new record whose part is larger than a block", kBlockTooLong, kKey2, ORK_WRITE_INSERT, 0,
         std::string(1100, 'x'), 13, ""},
        {"a record growing larger than a block", kBlockTooLong, kKey1, ORK_WRITE_UPDATE, 0, std::string(1100, 'x'),
         13, ""},
        {"an offset write making a part larger than a block", kBlockTooLong, kKey1, ORK_WRITE_UPDATE, kArea + 1000,
         std::string(100, 'x'), 13, ""},
        {"a part that compresses to more than a block", kCompressedTooLong, kKey2, ORK_WRITE_INSERT, 0, Noise(1100),
         13, ""},
        // Stored.
        {"slot model: an end at the most data", kSlot, kKey1, ORK_WRITE_UPDATE, kArea + 40, x20, 0,
         kFirstData + std::string(30, '\0') + x20},
        {"block model: an offset in a later part fills the gap with zeros", kBlock, kKey1, ORK_WRITE_UPDATE,
         kArea + 150, "tail", 0, kFirstData + std::string(140, '\0') + "tail"},
        {"an offset over the old data", kBlock, kKey1, ORK_WRITE_UPDATE, kArea + 2, "CD", 0, "abCDefghij"},
        {"a short record where a long one would not fit a block", kBlockTooLong, kKey2, ORK_WRITE_INSERT, 0,
         std::string(500, 'y'), 0, std::string(500, 'y')},
        {"a long record that compresses to fit a block", kCompressedTooLong, kKey2, ORK_WRITE_INSERT, 0,
         std::string(1100, 'y'), 0, std::string(1100, 'y')},
        {"parts of the most data a block holds, stored plain", kCompressedMost, kKey2, ORK_WRITE_INSERT, 0,
         Noise(2500), 0, Noise(2500)},
    };
    for (const Case &c : cases) {
        TempDir dir;
        const std::string path = MakeFile(dir, c.shape);
        const std::string before = FileContents(path);
        ORK_ENV env = ORK_AllocEnv();
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0) << c.what;
        const int32_t result =
            ORK_ExtWrite(h, c.data.data(), int32_t(c.data.size()), c.key.data(), kArea, c.mode, c.offset);
        EXPECT_EQ(c.error, result == 0 ? 0 : ORK_geterrno(h)) << c.what;
        if (c.error) {
            EXPECT_TRUE(kFirstData == ReadData(h, kKey1)) << c.what << ": the record is as it was";
            EXPECT_EQ("error 3", ReadData(h, kKey2)) << c.what;
        } else {
            EXPECT_TRUE(c.expected == ReadData(h, c.key)) << c.what << ": the record as written";
        }
        ORK_DeAllocEnv(env);
        if (c.error) {
            EXPECT_TRUE(before == FileContents(path)) << c.what << ": no byte of the file changed";
        }
        EXPECT_EQ("clean", VerifyFormat1(path)) << c.what;
    }
}

} // namespace
} // namespace orx::test
