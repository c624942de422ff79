// Format-2 files beyond 4 GiB. The file gets map groups up to one that lies
// past 4 GiB, and the free entries of its first group swap their spare
// physical blocks with those of that far group: every block a commit writes
// then lands past 4 GiB (the file is sparse below), and the file stays one
// that the verifier takes. The records are written, read back, checked and
// verified.
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "format2/face.h"
#include "platform/files.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>

namespace orx::test {
namespace {

constexpr uint32_t kBlock = 4096;
constexpr uint32_t kEntries = (kBlock - 6) / 4;
constexpr uint32_t kFarGroup = (uint32_t(1) << 20) / kEntries + 1; // its blocks begin past 4 GiB
constexpr int kRecords = 3000;

f2::FilePlan Plan(bool largeFile) {
    f2::FilePlan plan;
    plan.largeFile = largeFile;
    plan.maxDataLength = 200;
    plan.primaryKeyLength = 8;
    plan.keys.push_back({0, {{0xFFFF, 0, 8}}});
    plan.keys.push_back({0, {{0, 0, 6}}});
    return plan;
}

void Put24(uint8_t *at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value >> 16), at[1] = static_cast<uint8_t>(value >> 8), at[2] = static_cast<uint8_t>(value);
}

// A map block of a new group: its two copies named, every other entry free.
std::vector<uint8_t> EmptyMap(uint32_t group, uint32_t copy) {
    std::vector<uint8_t> map(kBlock, 0);
    const uint32_t first = group * kEntries + 1;
    map[0] = 0xFC;
    for (int i = 0; i < 4; ++i)
        map[1 + i] = static_cast<uint8_t>((first + copy) >> (24 - 8 * i));
    map[6] = map[10] = 0xFC;
    Put24(&map[7], first);
    Put24(&map[11], first + 1);
    return map;
}

// Whether the file system takes a sparse file reaching past 4 GiB.
bool SparseFilesReachFar(const std::string &path) {
    const int fd = platform::CreateDataFile(path);
    if (fd < 0)
        return false;
    const bool written = platform::WriteAt(fd, int64_t(kFarGroup + 1) * kEntries * kBlock, "x", 1) == 1;
    platform::CloseDataFile(fd);
    platform::RemoveFile(path);
    return written;
}

void PlaceSparesFar(const std::string &path) {
    platform::OpenFailure why;
    const int fd = platform::OpenDataFile(path, true, false, &why);
    ASSERT_GE(fd, 0);
    std::vector<uint8_t> header(kBlock), first(kBlock);
    ASSERT_EQ(int64_t(kBlock), platform::ReadAt(fd, 0, header.data(), kBlock));
    const uint32_t current = (header[2084] & 0x80) ? 2 : 1;
    ASSERT_EQ(int64_t(kBlock), platform::ReadAt(fd, int64_t(current) * kBlock, first.data(), kBlock));
    ASSERT_EQ(0xFC, first[0]);
    ASSERT_EQ(1, header[2048 + 29]) << "a new file has one map group";
    std::vector<uint8_t> far = EmptyMap(kFarGroup, 0);
    for (uint32_t entry = 2; entry < kEntries; ++entry) {
        if (first[6 + 4 * entry] != 0)
            continue; // in use: it keeps its block
        Put24(&first[6 + 4 * entry + 1], kFarGroup * kEntries + entry + 1);
        Put24(&far[6 + 4 * entry + 1], entry + 1);
    }
    ASSERT_EQ(int64_t(kBlock), platform::WriteAt(fd, int64_t(current) * kBlock, first.data(), kBlock));
    for (uint32_t group = 1; group <= kFarGroup; ++group) {
        for (uint32_t copy = 0; copy < 2; ++copy) {
            std::vector<uint8_t> map = group == kFarGroup ? far : EmptyMap(group, copy);
            for (int i = 0; i < 4; ++i)
                map[1 + i] = static_cast<uint8_t>((group * kEntries + 1 + copy) >> (24 - 8 * i));
            ASSERT_EQ(int64_t(kBlock), platform::WriteAt(fd, int64_t(group * kEntries + 1 + copy) * kBlock, map.data(), kBlock));
        }
        header[2084 + group] = 0x40; // free entries
    }
    const uint32_t end = (kFarGroup + 1) * kEntries, groups = kFarGroup + 1;
    for (int i = 0; i < 4; ++i)
        header[2072 + i] = static_cast<uint8_t>(end >> (24 - 8 * i));
    header[2076] = static_cast<uint8_t>(groups >> 8), header[2077] = static_cast<uint8_t>(groups);
    ASSERT_EQ(int64_t(kBlock), platform::WriteAt(fd, 0, header.data(), kBlock));
    platform::CloseDataFile(fd);
}

std::string Key(int n) {
    char text[16];
    std::snprintf(text, sizeof text, "R%07d", n);
    return text;
}

std::string Data(int n) { return "G" + std::to_string(10000 + n % 97) + std::string(40 + n % 150, static_cast<char>('a' + n % 26)); }

TEST(Format2LargeFile, BlocksPastFourGiBAreWrittenAndRead) {
    TempDir dir;
    const std::string path = dir.File("large.dat");
    if (!SparseFilesReachFar(path))
        GTEST_SKIP() << "the file system refuses a sparse file past 4 GiB";

    ASSERT_EQ("", f2::CreateFormat2File(path, Plan(true)));
    PlaceSparesFar(path);
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    for (int n = 0; n < kRecords; ++n) {
        const std::string key = Key(n), data = Data(n);
        ASSERT_EQ(0, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), key.data(), 8))
            << n << ": error " << ORK_geterrno(h);
    }
    f2::Format2Facts facts;
    ASSERT_EQ(0, f2::DescribeFormat2File(h, facts));
    EXPECT_EQ(kFarGroup + 1, facts.mapGroups);
    for (uint32_t root : facts.keyRoots)
        EXPECT_GE(root, 3u) << "the trees were written";
    ORK_DeAllocEnv(env);
    EXPECT_GT(std::filesystem::file_size(path), uint64_t(kFarGroup * kEntries + 3) * kBlock)
        << "blocks were written past the far group's maps";

    env = ORK_AllocEnv();
    h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    char buffer[256];
    for (int n = 0; n < kRecords; n += 7) {
        ASSERT_EQ(0, ORK_seek(h, Key(n).c_str(), 8, 1)) << n;
        const int32_t got = ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME);
        EXPECT_EQ(Key(n) + Data(n), std::string(buffer, static_cast<size_t>(std::max(got, 0)))) << n;
    }
    int alternates = 0;
    ORK_seek(h, "", 0, 2); // the first entry is current
    for (int32_t mode = ORK_READ_SAME; ORK_read(h, buffer, sizeof buffer, mode) >= 0; mode = ORK_READ_NEXT)
        ++alternates;
    EXPECT_EQ(kRecords, alternates);
    std::vector<std::string> problems;
    EXPECT_EQ(0, f2::CheckFormat2File(h, problems));
    EXPECT_EQ(std::vector<std::string>{}, problems);
    ORK_DeAllocEnv(env);
    EXPECT_EQ("clean", VerifyFormat2(path));
}

} // namespace
} // namespace orx::test
