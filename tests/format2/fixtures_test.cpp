// Every format-2 fixture reads exactly as its expectation lists it through
// the public functions: in the order of every key, forwards and backwards,
// and found again by the value GetKey gives for each record.
#include "helpers/hex.h"
#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orx::test {
namespace {

using nlohmann::json;

std::vector<std::string> FixturePaths() {
    std::vector<std::string> paths;
    const std::string dir = TestDataDir() + "/fixtures/format2";
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(dir, error))
        if (entry.path().extension() == ".dat")
            paths.push_back((entry.path().parent_path() / entry.path().stem()).string());
    std::sort(paths.begin(), paths.end());
    return paths;
}

json Load(const std::string &path) {
    std::ifstream in(path);
    return json::parse(in);
}

class Format2Fixture : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        expect = Load(GetParam() + ".expect.json");
        recipe = Load(GetParam() + ".json");
        env = ORK_AllocEnv();
        int32_t error = 0;
        h = ORK_OpenExt(env, (GetParam() + ".dat").c_str(), nullptr, 0, ORK_OPEN_READONLY, &error);
        ASSERT_GT(h, 0) << "open failed with " << error;
    }
    void TearDown() override { ORK_DeAllocEnv(env); }

    // Reads with a mode; the bytes, or the error number as text.
    std::string Read(int32_t mode) {
        std::vector<char> buffer(70000);
        int32_t n = ORK_read(h, buffer.data(), static_cast<int32_t>(buffer.size()), mode);
        if (n < 0)
            return "error " + std::to_string(ORK_geterrno(h));
        return std::string(buffer.data(), static_cast<size_t>(n));
    }

    // The caller's form of the current record's value in a key.
    std::string KeyOf(int key) {
        std::string value(300, '\0');
        int32_t n = ORK_GetKey(h, value.data(), static_cast<int32_t>(value.size()), key);
        if (n < 0)
            return "error " + std::to_string(ORK_geterrno(h));
        value.resize(static_cast<size_t>(n));
        return value;
    }

    json expect, recipe;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0;
};

TEST_P(Format2Fixture, EveryKeyInOrderBothWays) {
    for (const auto &key : expect["keys"]) {
        const int number = key["key"];
        std::vector<std::string> records;
        for (const auto &r : key["records"])
            records.push_back(StringFromHex(r));
        ORK_seek(h, "", 0, number + 1); // found or not, the first entry is current
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(records[i], Read(i == 0 ? ORK_READ_SAME : ORK_READ_NEXT)) << "key " << number << " record " << i;
        EXPECT_EQ("error 4", Read(ORK_READ_NEXT)) << "key " << number;
        for (size_t i = records.size(); i-- > 1;)
            ASSERT_EQ(records[i - 1], Read(ORK_READ_PREVIOUS)) << "key " << number << " back to " << i - 1;
        EXPECT_EQ("error 4", Read(ORK_READ_PREVIOUS)) << "key " << number;
    }
    EXPECT_EQ(expect["record_count"].get<size_t>(), expect["keys"][0]["records"].size());
}

TEST_P(Format2Fixture, EveryValueIsFoundAgain) {
    for (const auto &key : expect["keys"]) {
        const int number = key["key"];
        std::vector<std::string> records, values;
        ORK_seek(h, "", 0, number + 1);
        for (size_t i = 0; i < key["records"].size(); ++i) {
            records.push_back(Read(i == 0 ? ORK_READ_SAME : ORK_READ_NEXT));
            values.push_back(KeyOf(number));
        }
        for (size_t i = 0; i < records.size(); ++i) {
            // Equal visible values: the first record that has it.
            size_t first = 0;
            while (values[first] != values[i])
                ++first;
            ASSERT_EQ(0, ORK_seek(h, values[i].data(), static_cast<int32_t>(values[i].size()), number + 1))
                << "key " << number << " record " << i << " error " << ORK_geterrno(h);
            ASSERT_EQ(records[first], Read(ORK_READ_SAME)) << "key " << number << " record " << i;
        }
    }
}

TEST_P(Format2Fixture, ReadByAddressAndPosition) {
    ORK_seek(h, "", 0, 1);
    const std::string first = Read(ORK_READ_SAME);
    const int32_t position = ORK_getpos(h);
    ASSERT_GT(position, 0);
    Read(ORK_READ_NEXT);
    ASSERT_EQ(0, ORK_setpos(h, position));
    EXPECT_EQ(first, Read(ORK_READ_SAME));
    std::vector<char> buffer(70000);
    const int32_t n = ORK_ExtReadDirect(h, buffer.data(), static_cast<int32_t>(buffer.size()), 0, 0, position);
    ASSERT_GT(n, 0) << ORK_geterrno(h);
    EXPECT_EQ(first, std::string(buffer.data(), static_cast<size_t>(n)));
}

TEST_P(Format2Fixture, RawReadModeGivesEveryRecordOnce) {
    std::multiset<std::string> expected;
    for (const auto &r : expect["keys"][0]["records"])
        expected.insert(StringFromHex(r));
    ASSERT_EQ(0, ORK_RawReadMode(h, 1));
    std::multiset<std::string> seen;
    for (std::string record = Read(ORK_READ_NEXT); record.rfind("error", 0) != 0; record = Read(ORK_READ_NEXT))
        seen.insert(record);
    EXPECT_EQ(expected, seen);
    EXPECT_EQ(1, ORK_RawReadMode(h, 0));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Format2Fixture, ::testing::ValuesIn(FixturePaths()), [](const auto &info) {
    return std::filesystem::path(info.param).stem().string();
});

// The password fixture: without its password the file opens read-only, with
// it for writing; its dictionary's first record reads as stored.
TEST(Format2Password, ModeOneOpensReadOnlyWithoutThePassword) {
    // A copy: the tests may run as a user who cannot write the checkout.
    TempDir dir;
    const std::string path =
        dir.Write("dictionary.dat", FileContents(TestDataDir() + "/fixtures/format2/dictionary.dat"));
    ORK_ENV env = ORK_AllocEnv();
    int32_t error = 0;
    ORK_HANDLE wrong = ORK_OpenExt(env, path.c_str(), "WRONG", 5, 0, &error);
    ASSERT_GT(wrong, 0) << error;
    EXPECT_EQ(-1, ORK_remove(wrong, "0001", 4));
    EXPECT_EQ(19, ORK_geterrno(wrong));
    char table[64] = {};
    const std::string head = "\tCUSTOMERS\x04" "CUST";
    ASSERT_EQ(static_cast<int32_t>(head.size()), ORK_dict(wrong, 0, table, sizeof table));
    EXPECT_EQ(head, std::string(table, head.size()));
    EXPECT_EQ(-1, ORK_dict(wrong, 5, table, sizeof table));
    EXPECT_EQ(3, ORK_geterrno(wrong));
    ORK_DeAllocEnv(env);
}

} // namespace
} // namespace orx::test

namespace orx::test {
namespace {

// A file whose key description chain is lost opens only when the caller
// asks to skip the descriptions; its keys then answer error 6 and its
// dictionary still reads.
TEST(Format2Open, SkippingTheKeyDescriptions) {
    std::string bytes = FileContents(TestDataDir() + "/fixtures/format2/dictionary.dat");
    bytes.replace(20, 4, std::string(4, '\0'));
    TempDir dir;
    const std::string path = dir.Write("nokeys.dat", bytes);
    ORK_ENV env = ORK_AllocEnv();
    int32_t error = 0;
    EXPECT_EQ(-1, ORK_OpenExt(env, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, &error));
    EXPECT_EQ(5, error);
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0xFFFF, &error);
    ASSERT_GT(h, 0) << error;
    char buffer[64];
    EXPECT_GT(ORK_dict(h, 0, buffer, sizeof buffer), 0);
    EXPECT_EQ(-1, ORK_seek(h, "0001", 4, 1));
    EXPECT_EQ(6, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT));
    EXPECT_EQ(6, ORK_geterrno(h));
    ORK_DeAllocEnv(env);
}

} // namespace
} // namespace orx::test
