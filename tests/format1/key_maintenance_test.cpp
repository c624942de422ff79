// Key trees grow and shrink: entries inserted in any order split nodes and
// grow the root; deleting them merges nodes until the tree is empty again.
// Every file written is checked by the independent verifier.
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "format1/format1.h"

#include <orxio/orxio.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <random>

namespace orx::test {
namespace {

// Reads the whole fixture in binary; if the file cannot be opened, the result is an empty string.
std::string OwnFixture(const std::string &name) {
    std::ifstream in(std::string(ORXIO_TEST_DATA_DIR) + "/format1/data/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The verifier's verdict on a file, or "skipped" where it cannot run.

class KeyMaintenance : public ::testing::TestWithParam<const char *> {
  protected:
    // Copies the fixture named by the test parameter into a private directory and opens the copy.
    // It reaches the format-1 handle behind the public number so the tests can drive the tree
    // routines directly.
    void SetUp() override {
        path = dir.Write("keys.dat", OwnFixture(std::string(GetParam()) + ".dat"));
        env = ORK_AllocEnv();
        number = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(number, 0);
        h = &f1::AsFormat1(*FindHandle(number));
        keyLength = h->layout().primaryKeyLength;
    }
    void TearDown() override { ORK_DeAllocEnv(env); }

    // Builds a key entry keyWidth bytes long: a length byte, the zero-padded digits, then zeros.
    // With keyLength 8 and n 21 it is 8 then "00000021", so numeric order and byte order agree.
    std::vector<uint8_t> Value(int n) {
        char text[16];
        std::snprintf(text, sizeof text, "%0*d", keyLength, n);
        std::vector<uint8_t> value(h->keyWidth, 0);
        value[0] = static_cast<uint8_t>(keyLength);
        std::copy(text, text + keyLength, value.begin() + 1);
        return value;
    }

    // Inserts (or deletes) the values under one header lock.
    void Change(const std::vector<int> &numbers, bool insert) {
        // One lock covers the whole batch, and the header is marked dirty before the single
        // release.
        f1::TakeHeaderLock(*h);
        for (int n : numbers) {
            f1::SelectKey(*h, 0);
            std::vector<uint8_t> value = Value(n);
            // An insert needs the value absent (3), a delete needs it found (0). DeleteEntry takes
            // no value, so it removes the entry this search stood on.
            const int found = f1::Search(*h, value.data(), 0);
            ASSERT_EQ(insert ? 3 : 0, found) << n;
            if (insert) {
                f1::InsertEntry(*h, value.data(), 0);
                // These routines do not keep the record count, so the test keeps it in step.
                ++h->file().recordCount;
            } else {
                f1::DeleteEntry(*h);
                --h->file().recordCount;
            }
        }
        h->file().state |= f1::kStateHeaderDirty;
        f1::ReleaseHeaderLock(*h, true);
    }

    // Seeks the empty key to stand before the first entry, then reads forwards. Error 4 shows the
    // loop stopped at the end, not on a failure.
    std::vector<std::string> ReadAll() {
        std::vector<std::string> keys;
        char buffer[64];
        ORK_seek(number, "", 0, 1);
        for (int32_t n; (n = ORK_read(number, buffer, sizeof buffer, ORK_READ_NEXT)) >= 0;)
            keys.emplace_back(buffer, n);
        EXPECT_EQ(4, ORK_geterrno(number));
        return keys;
    }

    TempDir dir;
    std::string path;
    ORK_ENV env = 0;
    ORK_HANDLE number = 0;
    f1::Format1Handle *h = nullptr;
    int keyLength = 0;
};

TEST_P(KeyMaintenance, GrowAndShrink) {
    std::vector<int> numbers(3000);
    for (int i = 0; i < 3000; ++i)
        numbers[i] = i * 7;
    // The fixed seed makes the random insert order repeatable.
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(42));
    Change(numbers, true);
    ASSERT_NE(0u, h->file().Root(0));

    std::vector<std::string> keys = ReadAll();
    ASSERT_EQ(3000u, keys.size());
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    EXPECT_EQ("clean", VerifyFormat1(path));

    // Every other one goes, in another order; then the rest.
    std::vector<int> half, rest;
    // Odd positions go to half, even ones to rest; since numbers is shuffled, both sets are spread
    // over the whole key range.
    for (size_t i = 0; i < numbers.size(); ++i)
        (i % 2 ? half : rest).push_back(numbers[i]);
    Change(half, false);
    EXPECT_EQ(rest.size(), ReadAll().size());
    EXPECT_EQ("clean", VerifyFormat1(path));
    Change(rest, false);
    EXPECT_TRUE(ReadAll().empty());
    EXPECT_EQ(0u, h->file().Root(0)) << "the last node of an emptied key is released";
    EXPECT_EQ("clean", VerifyFormat1(path));
}

// Inserting keys in ascending order sends every entry to the right end of the tree, so the last
// insert splits the full root leaf there.
TEST_P(KeyMaintenance, AscendingInsertsSplitAtTheEnd) {
    const int capacity = h->entriesPerNode;
    std::vector<int> numbers(capacity); // fills the root leaf with its end marker, plus one
    for (int i = 0; i < capacity; ++i)
        numbers[i] = i;
    Change(numbers, true);
    f1::TakeHeaderLock(*h);
    const uint32_t root = h->file().Root(0);
    f1::CacheBuffer &node = f1::ReadBlock(*h, root, f1::kBlockKeyNode);
    // Byte 5 of a node holds its entry count.
    EXPECT_EQ(2, node.bytes[5]) << "a new root over two leaves";
    // The first child address is a 32-bit value at offset 6.
    const uint32_t left = f1::Get32(node.bytes.data() + 6);
    f1::CacheBuffer &leaf = f1::ReadBlock(*h, left, f1::kBlockKeyNode);
    // The left leaf keeps all but a quarter, rounded up. With 40 entries per node it holds 40 -
    // 43/4 = 30.
    EXPECT_EQ(capacity - (capacity + 3) / 4, leaf.bytes[5]);
    f1::ReleaseHeaderLock(*h, true);
    EXPECT_EQ("clean", VerifyFormat1(path));
}

// Both tests run once for each of the two empty fixtures.
INSTANTIATE_TEST_SUITE_P(Models, KeyMaintenance, ::testing::Values("empty_keyonly", "empty_blocks"));

} // namespace
} // namespace orx::test
