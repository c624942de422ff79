// The consistency check of format-2 files: every fixture is sound, and each
// kind of damage it looks for is reported in words.
#include "helpers/temp_dir.h"

#include "format2/face.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>

namespace orx::test {
namespace {

constexpr size_t kBlock = 4096, kDirectory = 2084, kBlockHeader = 6;

std::vector<std::string> Check(const std::string &path) {
    ORK_ENV env = ORK_AllocEnv();
    int32_t error = 0;
    std::vector<std::string> problems;
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, &error);
    if (h <= 0)
        problems.push_back("open failed with " + std::to_string(error));
    else if (const int32_t failure = f2::CheckFormat2File(h, problems))
        problems.push_back("check failed with " + std::to_string(failure));
    ORK_DeAllocEnv(env);
    return problems;
}

uint32_t Get32(const std::string &bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

// Where group 0's current map copy keeps the entry of a logical block.
size_t EntryAt(const std::string &file, uint32_t logical) {
    const size_t map = uint8_t(file[kDirectory]) & 0x80 ? 2 : 1;
    return map * kBlock + kBlockHeader + 4 * (logical - 1);
}

// The first two logical blocks of group 0 in use for records or keys (the
// key descriptions left alone: the open reads them).
std::pair<uint32_t, uint32_t> TwoBlocksInUse(const std::string &file) {
    std::vector<uint32_t> used;
    for (uint32_t logical = 3; used.size() < 2 && logical < kBlock / 4; ++logical)
        if (uint8_t(file[EntryAt(file, logical)]) >= 0x80 && uint8_t(file[EntryAt(file, logical)]) != 0xFD)
            used.push_back(logical);
    return {used.at(0), used.at(1)};
}

TEST(Format2Check, FixturesAreSound) {
    for (const char *fixture :
         {"one_key_4k", "altkeys", "compressed", "dictionary", "fixedkeys", "multilevel", "seqkey0"}) {
        TempDir dir;
        const std::string path =
            dir.Write("f.dat", FileContents(TestDataDir() + "/fixtures/format2/" + fixture + ".dat"));
        EXPECT_EQ(std::vector<std::string>{}, Check(path)) << fixture;
    }
}

TEST(Format2Check, DamageIsReported) {
    struct Case {
        const char *name;
        void (*damage)(std::string &file);
        const char *reported;
    };
    const Case cases[] = {
        {"record count", [](std::string &f) { f[2063] = char(f[2063] + 1); }, "the header counts"},
        {"two blocks on one physical block",
         [](std::string &f) {
             const auto [first, second] = TwoBlocksInUse(f);
             f.replace(EntryAt(f, second) + 1, 3, f.substr(EntryAt(f, first) + 1, 3));
         },
         "serves block"},
        {"a block of another type",
         [](std::string &f) {
             const uint32_t logical = TwoBlocksInUse(f).first;
             const uint32_t physical = Get32(f, EntryAt(f, logical)) & 0xFFFFFF;
             f[(physical ? physical : logical) * kBlock] = char(0xFB);
         },
         "map entry says"},
        {"a root that names another block",
         [](std::string &f) { f[2048 - 4 + 3] = char(f[2048 - 4 + 3] ^ 0x01); }, "key 0: "},
    };
    for (const Case &c : cases) {
        std::string file = FileContents(TestDataDir() + "/fixtures/format2/one_key_4k.dat");
        c.damage(file);
        TempDir dir;
        const std::vector<std::string> problems = Check(dir.Write("f.dat", file));
        bool found = false;
        for (const std::string &problem : problems)
            found |= problem.find(c.reported) != std::string::npos;
        EXPECT_TRUE(found) << c.name << ": " << ::testing::PrintToString(problems);
    }
}

// A record of three pieces whose first piece no longer says another
// follows: the record reads short, and the two pieces after it are lost.
TEST(Format2Check, LostPiecesAreReported) {
    TempDir dir;
    const std::string path = dir.Write("f.dat", FileContents(TestDataDir() + "/fixtures/format2/one_key_4k.dat"));
    const std::string key = "LOSTKEY";
    const std::string data(300, 'Q'); // 120 data bytes a piece
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    ASSERT_EQ(0, ORK_ExtWrite(h, data.data(), int32_t(data.size()), key.data(), int32_t(key.size()), 1, 0));
    ORK_DeAllocEnv(env);
    ASSERT_EQ(std::vector<std::string>{}, Check(path));

    // The first piece: key byte 7, the key area, then the length word with
    // its another-piece bit and 120.
    std::string file = FileContents(path);
    const std::string head = char(7) + key + std::string(3, '\0') + "\x80\x78";
    const size_t at = file.find(head);
    ASSERT_NE(std::string::npos, at);
    file[at + 1 + 10] = 0;
    const std::vector<std::string> problems = Check(dir.Write("f.dat", file));
    bool found = false;
    for (const std::string &problem : problems)
        found |= problem.find("hold 2 pieces after a first one, key 0's records reach 0") != std::string::npos;
    EXPECT_TRUE(found) << ::testing::PrintToString(problems);
}

} // namespace
} // namespace orx::test
