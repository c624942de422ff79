// Every format-1 fixture reads exactly as its expectation lists it: in the
// order of every key, forwards and backwards, and found again by its key.
#include "helpers/api_names.h"
#include "helpers/hex.h"
#include "helpers/temp_dir.h"

#include "format1/check.h"

#include <orxio/orxio.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace orx::test {
namespace {

using nlohmann::json;


// The independently made fixtures and the files this project made with the
// independent maker from its own recipes (segment files, links, password
// modes, keys).
std::vector<std::string> FixturePaths() {
    std::vector<std::string> paths;
    for (const std::string &dir : {TestDataDir() + "/fixtures/format1", std::string(ORXIO_TEST_DATA_DIR) + "/format1/data"}) {
        std::error_code error;
        for (const auto &entry : std::filesystem::directory_iterator(dir, error))
            if (entry.path().extension() == ".dat" && std::filesystem::exists(dir + "/" + entry.path().stem().string() + ".expect.json"))
                paths.push_back((entry.path().parent_path() / entry.path().stem()).string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct Expected {
    std::string bytes;  // what Read returns: primary key area, then data
    std::string stored; // the counted key bytes as stored
};

class Format1Fixture : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        std::ifstream in(GetParam() + ".expect.json");
        ASSERT_TRUE(in);
        expect = json::parse(in);
        env = ORK_AllocEnv();
        int32_t error = 0;
        h = ORK_OpenExt(env, ApiName(GetParam() + ".dat").c_str(), Password(), Password() ? 4 : 0, ORK_OPEN_READONLY, &error);
        ASSERT_GT(h, 0) << "open failed with " << error;
    }
    void TearDown() override { ORK_DeAllocEnv(env); }

    std::vector<Expected> RecordsOf(const json &key) {
        std::vector<Expected> records;
        for (const auto &r : key["records"])
            records.push_back({StringFromHex(r["pkey"]) + StringFromHex(r["data"]), StringFromHex(r["key"])});
        return records;
    }

    // Reads with a mode; the bytes, or the error number as text.
    std::string Read(int32_t mode) {
        char buffer[70000];
        int32_t n = ORK_read(h, buffer, sizeof buffer, mode);
        if (n < 0)
            return "error " + std::to_string(ORK_geterrno(h));
        return std::string(buffer, n);
    }

    // The password of this project's refusing fixture.
    const char *Password() const {
        return GetParam().find("password_refuse") != std::string::npos ? "lion" : nullptr;
    }

    // Seeks the empty value of a key: the read mode that then gives its first
    // record (an empty value may itself be stored).
    int32_t SeekStart(int key) { return ORK_seek(h, "", 0, key + 1) == 0 ? ORK_READ_SAME : ORK_READ_NEXT; }

    json expect;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0;
};

TEST_P(Format1Fixture, EveryKeyInOrderBothWays) {
    for (int fast : {0, 1}) // fast sequential reads step within cached leaves
    for (const auto &key : expect["keys"]) {
        ORSetEnvMode(env, 2, fast);
        const int number = key["key"];
        const std::vector<Expected> records = RecordsOf(key);
        for (size_t i = 0; i < records.size(); ++i)
            ASSERT_EQ(records[i].bytes, Read(i == 0 ? SeekStart(number) : ORK_READ_NEXT))
                << "key " << number << " record " << i << " fast " << fast;
        EXPECT_EQ("error 4", Read(ORK_READ_NEXT)) << "key " << number;
        for (size_t i = records.size(); i-- > 1;)
            ASSERT_EQ(records[i - 1].bytes, Read(ORK_READ_PREVIOUS)) << "key " << number << " back to " << i - 1;
        if (!records.empty()) {
            EXPECT_EQ("error 4", Read(ORK_READ_PREVIOUS)) << "key " << number;
        }
    }
}

TEST_P(Format1Fixture, EveryKeyValueIsFoundAgain) {
    for (const auto &key : expect["keys"]) {
        const int number = key["key"];
        const json &description = expect["keydesc"][number];
        const int width = description["width"];
        const bool suffix = number > 0 || (std::stoi(description["flags"].get<std::string>(), nullptr, 16) & 0x20);
        const std::vector<Expected> records = RecordsOf(key);
        for (size_t i = 0; i < records.size(); ++i) {
            ASSERT_EQ(records[i].bytes, Read(i == 0 ? SeekStart(number) : ORK_READ_NEXT));
            std::string value(width, '\0');
            int32_t length = ORK_GetKey(h, value.data(), width - (suffix ? 4 : 0), number);
            ASSERT_GE(length, 0) << "GetKey error " << ORK_geterrno(h);
            const size_t valueLength = records[i].stored.size() - (suffix ? 4 : 0);
            value.resize(valueLength);
            // The first record whose stored value starts the same way.
            size_t first = 0;
            while (records[first].stored.compare(0, valueLength, records[i].stored, 0, valueLength) != 0)
                ++first;
            ASSERT_EQ(0, ORK_seek(h, value.data(), static_cast<int32_t>(valueLength), number + 1))
                << "key " << number << " record " << i << " error " << ORK_geterrno(h);
            ASSERT_EQ(records[first].bytes, Read(ORK_READ_SAME)) << "key " << number << " record " << i;
            // Back to where the sequential walk stood.
            ASSERT_EQ(0, ORK_seek(h, value.data(), static_cast<int32_t>(valueLength), number + 1));
            std::string current = Read(ORK_READ_SAME);
            for (size_t j = first; j < i; ++j)
                current = Read(ORK_READ_NEXT);
            ASSERT_EQ(records[i].bytes, current);
        }
    }
}

TEST_P(Format1Fixture, CheckFindsNothingWrong) {
    std::vector<std::string> problems = f1::CheckFile(f1::AsFormat1(*FindHandle(h)));
    EXPECT_TRUE(problems.empty()) << problems.front();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Format1Fixture, ::testing::ValuesIn(FixturePaths()), [](const auto &info) {
    return std::filesystem::path(info.param).stem().string();
});

} // namespace
} // namespace orx::test
