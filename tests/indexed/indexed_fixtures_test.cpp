// Indexed files made independently from the text: every fixture under
// tests/data/fixtures/indexed reads exactly as its .expect.json says, and
// files that the driver writes pass the shared oracle (orxind.py verify).
#include "helpers/indexed_file.h"
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace fs = std::filesystem;

namespace orx::test {
namespace {

// Each byte becomes two lowercase hex digits, high nibble first, so 0xA5 gives "a5". The cast to
// uint8_t keeps bytes above 0x7F from turning negative before the shifts.
std::string Hex(const char *bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        auto b = static_cast<uint8_t>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Returns null when the file cannot be opened, which the callers assert against; malformed JSON
// throws from parse instead.
nlohmann::json ReadJson(const fs::path &path) {
    std::ifstream in(path);
    if (!in)
        return nullptr;
    return nlohmann::json::parse(in);
}

// The separator that a recipe's flags and separator byte give.
int32_t SeparatorOfRecipe(const nlohmann::json &recipe) {
    // Bit 0x10 is tested first, so flags 0x18 still give -1 (no separator). Only 0x08 alone takes
    // the recipe's byte; otherwise the default is 0x8A.
    int flags = recipe.value("flags", 0);
    if (flags & 0x10)
        return -1;
    if (flags & 0x08)
        return recipe.value("separator", 0);
    return 0x8A;
}

TEST(IndexedFixtures, EveryFixtureReadsAsExpected) {
    const fs::path folder = fs::path(TestDataDir()) / "fixtures" / "indexed";
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    int fixtures = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
        // Each fixture is a .dat file with two siblings sharing its stem: the recipe (.json) and
        // the expected reading (.expect.json).
        if (entry.path().extension() != ".dat")
            continue;
        ++fixtures;
        const fs::path dat = entry.path();
        fs::path stem = dat;
        stem.replace_extension();
        SCOPED_TRACE(dat.filename().string());
        nlohmann::json expect = ReadJson(stem.string() + ".expect.json");
        nlohmann::json recipe = ReadJson(stem.string() + ".json");
        ASSERT_FALSE(expect.is_null());
        ASSERT_FALSE(recipe.is_null());

        ORK_ENV env = ORK_AllocEnv();
        int32_t error = -1;
        ORK_HANDLE h = ORK_OpenExt(env, dat.string().c_str(), nullptr, 0, ORK_OPEN_READONLY, &error);
        ASSERT_GT(h, 0) << "error " << error;
        // The record length comes from the recipe and the count from the expectation, so the
        // driver's view is checked against both files independently.
        const int32_t length = recipe["record_length"].get<int32_t>();
        const int64_t count = expect["record_count"].get<int64_t>();
        EXPECT_EQ(count, ORGetEnvMode(h, -4));
        EXPECT_EQ(length, ORGetEnvMode(h, -5));
        EXPECT_EQ(SeparatorOfRecipe(recipe), ORGetEnvMode(h, -10));

        ASSERT_EQ(1u, expect["keys"].size());
        const auto &records = expect["keys"][0]["records"];
        ASSERT_EQ(static_cast<size_t>(count), records.size());
        // Each record read holds an 8-byte key before the record's data, so the buffer is 8 +
        // length; a read that fills it returns exactly size.
        std::vector<char> buffer(8 + length);
        const int32_t size = static_cast<int32_t>(buffer.size());
        // Seeking to the empty key positions before the first record, so the first read uses
        // ORK_READ_SAME to fetch it and later reads step with ORK_READ_NEXT.
        ASSERT_EQ(0, ORK_seek(h, "", 0, 1));
        for (int64_t n = 0; n < count; ++n) {
            int32_t got = ORK_read(h, buffer.data(), size, n == 0 ? ORK_READ_SAME : ORK_READ_NEXT);
            ASSERT_EQ(size, got) << "record " << n << ": error " << ORK_geterrno(h);
            char key[32];
            // The key is the record number as 8 zero-padded decimal digits, e.g. record 7 reads as
            // "00000007"; ORK_GetKey must report the same 8 characters.
            std::snprintf(key, sizeof key, "%08lld", static_cast<long long>(n));
            EXPECT_EQ(std::string(key), std::string(buffer.data(), 8)) << "record " << n;
            EXPECT_EQ(records[n].get<std::string>(), Hex(buffer.data() + 8, length)) << "record " << n;
            char getKey[16] = {};
            EXPECT_EQ(8, ORK_GetKey(h, getKey, sizeof getKey, 1));
            EXPECT_STREQ(key, getKey);
        }
        // Reading past the last record fails with error 4, and the backward loop below relies on
        // this failed read leaving the position on the last record.
        EXPECT_EQ(-1, ORK_read(h, buffer.data(), size, ORK_READ_NEXT)) << "next after the last record";
        EXPECT_EQ(4, ORK_geterrno(h));
        // Backwards, and by record number.
        for (int64_t n = count - 2; n >= 0; --n) {
            ASSERT_EQ(size, ORK_read(h, buffer.data(), size, ORK_READ_PREVIOUS));
            EXPECT_EQ(records[n].get<std::string>(), Hex(buffer.data() + 8, length)) << "record " << n;
        }
        // Direct reads by record number visit records 1, 4, 7 and so on, independent of the
        // current position.
        for (int64_t n = 1; n < count; n += 3) {
            ASSERT_EQ(size, ORK_ExtReadDirect(h, buffer.data(), size, 0, 0, static_cast<int32_t>(n)));
            EXPECT_EQ(records[n].get<std::string>(), Hex(buffer.data() + 8, length)) << "record " << n;
        }
        EXPECT_EQ(0, ORK_close(h));
        ORK_DeAllocEnv(env);
    }
    // Requiring at least two fixtures keeps an empty or misplaced folder from passing with no
    // checks.
    EXPECT_GE(fixtures, 2);
}

#ifndef _WIN32
} // namespace
} // namespace orx::test

#include <sys/wait.h>

namespace orx::test {
namespace {

// Runs the shared oracle on a file and returns its report, or null when it
// could not run.
nlohmann::json Verify(const std::string &oracle, const std::string &file, int *status) {
    // The oracle's stderr is discarded; only its stdout is taken as the JSON report.
    std::string command = "python3 '" + oracle + "' verify '" + file + "' 2>/dev/null";
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe)
        return nullptr;
    std::string output;
    char chunk[4096];
    size_t got;
    // Reads the whole of stdout in 4 KiB chunks before pclose, so the exit status is known only
    // after all output is collected.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    int raw = pclose(pipe);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Parsing with exceptions turned off yields a discarded value on malformed output, which the
    // caller asserts against.
    return nlohmann::json::parse(output, nullptr, false);
}

struct Written {
    // The recipe describes the file as built before any driver write; its records are the starting
    // contents.
    IndexedRecipe start;              // the file before the driver writes
    std::vector<std::pair<std::string, std::string>> writes; // key, data
};

TEST(IndexedFixtures, FilesTheDriverWritesPassTheOracle) {
    TempDir dir;
    std::vector<Written> cases(4);
    // Appends and replacements in a plain file with a limit.
    cases[0].start.recordLength = 24;
    cases[0].start.recordLimit = 12;
    for (int i = 0; i < 12; ++i)
        cases[0].writes.push_back({std::to_string(i), "item" + std::to_string(i) + "\x8Aqty\x8A" + "x"});
    cases[0].writes.push_back({"3", "replaced"});
    cases[0].writes.push_back({"0", std::string(24, 'F')});
    // std::stoul reads "00000011" as 11, so the zero-padded key replaces the last record, and
    // empty data leaves it as 24 NUL bytes.
    cases[0].writes.push_back({"00000011", ""});
    // [Lemind] with its own separator.
    cases[1].start.magic = "[Lemind]";
    cases[1].start.recordLength = 40;
    cases[1].start.flags = 0x08;
    cases[1].start.separator = '|';
    cases[1].start.records = {"first|record|here", "second||x"};
    for (int i = 2; i < 30; ++i)
        cases[1].writes.push_back({std::to_string(i), "n" + std::to_string(i) + "|value|" + std::to_string(i * 7)});
    // Records without separators; one-byte records.
    cases[2].start.recordLength = 1;
    cases[2].start.flags = 0x10;
    for (int i = 0; i < 300; ++i)
        cases[2].writes.push_back({std::to_string(i), std::string(1, static_cast<char>(i))});
    // A file that is only its 20-byte header (see below).
    cases[3].start.recordLength = 7;
    // "abc" is padded to 7 bytes, "defghij" fills its record exactly, and "k" then replaces record
    // 0 with "k" plus six NULs.
    cases[3].writes = {{"0", "abc"}, {"1", "defghij"}, {"0", "k"}};

    const std::string oracle = OracleScript("orxind.py");
    ORK_ENV env = ORK_AllocEnv();
    for (size_t c = 0; c < cases.size(); ++c) {
        const Written &w = cases[c];
        std::string image = IndexedImage(w.start);
        if (c == 3)
            image.resize(20);
        std::string path = dir.Write("w" + std::to_string(c) + ".dat", image);
        std::vector<std::string> expected = w.start.records;
        for (std::string &record : expected)
            record.resize(w.start.recordLength, '\0');
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
        for (const auto &[key, data] : w.writes) {
            ASSERT_EQ(0, ORK_write(h, data.data(), static_cast<int32_t>(data.size()), key.data(),
                                   static_cast<int32_t>(key.size())))
                << "case " << c << " key " << key << ": error " << ORK_geterrno(h);
            size_t n = std::stoul(key);
            std::string record = data;
            record.resize(w.start.recordLength, '\0');
            // A key equal to the current size appends; any smaller key replaces, and at() throws
            // on a key that would leave a gap.
            if (n == expected.size())
                expected.push_back(record);
            else
                expected.at(n) = record;
        }
        ASSERT_EQ(0, ORK_close(h));

        if (oracle.empty())
            continue; // the files were still written and closed without an error
        int status = -1;
        nlohmann::json report = Verify(oracle, path, &status);
        ASSERT_FALSE(report.is_discarded()) << "orxind.py gave no report for case " << c;
        EXPECT_EQ(0, status) << report.dump(1);
        EXPECT_TRUE(report["violations"].empty()) << report["violations"].dump(1);
        // The oracle must report the model's count and, key by key, the same hex bytes for each
        // record.
        EXPECT_EQ(expected.size(), report["record_count"].get<size_t>()) << "case " << c;
        const auto &records = report["keys"][0]["records"];
        ASSERT_EQ(expected.size(), records.size()) << "case " << c;
        for (size_t n = 0; n < expected.size(); ++n)
            EXPECT_EQ(Hex(expected[n].data(), expected[n].size()), records[n].get<std::string>())
                << "case " << c << " record " << n;
    }
    ORK_DeAllocEnv(env);
}
#endif

} // namespace
} // namespace orx::test
