// Two processes inserting into one file at the same time: each insert holds
// the header lock from its search to its last block, so the other process
// waits, refreshes its view of the file and loses nothing. The other process
// is orxutil loading JSON lines through the library. Both keyed formats.
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "format1/check.h"
#include "format1/face.h"
#include "format2/face.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <vector>
#include <string>
#include <thread>

namespace orx::test {
namespace {

constexpr int kEach = 10000;
constexpr int kThreadEach = 1500;

std::string Key(char writer, int n) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%07d", writer, n);
    return text;
}

// Data whose first 4 bytes are a group shared by many records: the
// alternate key, so that both trees of the file take every insert.
std::string Data(char writer, int n) {
    char text[64];
    std::snprintf(text, sizeof text, "G%03d written by %c as record %d", n % 97, writer, n);
    return text;
}

f1::FilePlan Layout(bool blockModel) {
    f1::FilePlan description;
    description.blockModel = blockModel;
    description.compressed = blockModel;
    description.blockSizeCode = 3;
    description.maxDataLength = 60;
    description.primaryKeyLength = 8;
    description.segments.push_back({0, 0xFF, 0, 8});
    description.segments.push_back({1, 0, 0, 4});
    return description;
}

f2::FilePlan Format2Layout(bool compressed) {
    f2::FilePlan plan;
    plan.compressed = compressed;
    plan.maxDataLength = 60;
    plan.primaryKeyLength = 8;
    plan.keys.push_back({0, {{0xFFFF, 0, 8}}});
    plan.keys.push_back({0, {{0, 0, 4}}});
    return plan;
}

// After a seek that finds no equal value, the next read of a format-1 file
// takes the entry after the gap; a format-2 seek stands on that entry, which
// a read of the same record returns.
int32_t FirstReadAfterSeek(ORK_HANDLE h) {
    return FindHandle(h)->type == kTypeFormat1 ? ORK_READ_NEXT : ORK_READ_SAME;
}

// The other writer's records this one sees: they must be a run from its
// first record on, since it inserts in key order and each insert is one
// commit: a commit is seen whole or not at all, and none is lost.
int OtherWritersRun(ORK_HANDLE h, char other) {
    char buffer[128];
    const char first[2] = {other, 0};
    ORK_seek(h, first, 1, 1);
    int n = 0;
    for (int32_t mode = FirstReadAfterSeek(h), got; (got = ORK_read(h, buffer, sizeof buffer, mode)) >= 0;
         mode = ORK_READ_NEXT, ++n) {
        const std::string key(buffer, 8);
        if (key[0] != other)
            break;
        EXPECT_EQ(Key(other, n), key) << "a commit of the other writer is missing";
        EXPECT_EQ(Data(other, n), std::string(buffer + 8, static_cast<size_t>(got - 8))) << key;
    }
    return n;
}

// This process inserts A records while orxutil inserts B records into the
// same file; now and then this one reads the B records it sees. At the end
// each sees every record of both, in both keys.
void InsertAtOnce(const std::string &path) {
#ifdef _WIN32
    const std::string command = "orxutil.exe load " + path;
#else
    const std::string command = "./orxutil load " + path;
#endif
    std::FILE *other = popen(command.c_str(), "w");
    ASSERT_NE(nullptr, other);
    std::thread feeder([&] {
        for (int n = 0; n < kEach; ++n)
            std::fprintf(other, "{\"key\": \"%s\", \"data\": \"%s\"}\n", Key('B', n).c_str(), Data('B', n).c_str());
    });

    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    int seen = 0;
    for (int n = 0; n < kEach; ++n) {
        const std::string key = Key('A', n), data = Data('A', n);
        ASSERT_EQ(0, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), key.data(), 8))
            << key << ": error " << ORK_geterrno(h);
        if (n % 1000 == 999) {
            const int now = OtherWritersRun(h, 'B');
            EXPECT_GE(now, seen) << "a commit seen before is gone";
            seen = now;
        }
    }
    feeder.join();
    EXPECT_EQ(0, pclose(other)) << "orxutil load failed";

    EXPECT_EQ(kEach, OtherWritersRun(h, 'B'));
    EXPECT_EQ(kEach, OtherWritersRun(h, 'A'));
    EXPECT_EQ(2 * kEach, ORGetEnvMode(h, -4));
    int alternates = 0;
    char buffer[128];
    ORK_seek(h, "", 0, 2);
    for (int32_t mode = FirstReadAfterSeek(h); ORK_read(h, buffer, sizeof buffer, mode) >= 0; mode = ORK_READ_NEXT)
        ++alternates;
    EXPECT_EQ(2 * kEach, alternates);
    if (FindHandle(h)->type == kTypeFormat1) {
        EXPECT_TRUE(f1::CheckFile(f1::AsFormat1(*FindHandle(h))).empty());
    } else {
        std::vector<std::string> problems;
        EXPECT_EQ(0, f2::CheckFormat2File(h, problems));
        EXPECT_EQ(std::vector<std::string>{}, problems);
    }
    ORK_DeAllocEnv(env);
}

TEST(TwoWriters, InsertingAtOnceLosesNothing) {
    for (bool blockModel : {false, true}) {
        SCOPED_TRACE(blockModel ? "block model" : "slot model");
        TempDir dir;
        const std::string path = dir.File("shared.dat");
        ASSERT_EQ("", f1::CreateFormat1File(path, Layout(blockModel)));
        InsertAtOnce(path);
        EXPECT_EQ("clean", VerifyFormat1(path));
    }
}

TEST(TwoWriters, Format2InsertingAtOnceLosesNothing) {
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        TempDir dir;
        const std::string path = dir.File("shared2.dat");
        ASSERT_EQ("", f2::CreateFormat2File(path, Format2Layout(compressed)));
        InsertAtOnce(path);
        EXPECT_EQ("clean", VerifyFormat2(path));
    }
}

// Two threads writing one format-2 file: through two environments (two file
// control blocks that meet at the header lock, as two processes do) and
// through two handles of one environment (one file control block, one
// section). The suite's name starts with "Concurrency" so that the
// ThreadSanitizer build runs it.
TEST(ConcurrencyFormat2, TwoThreadsWriteOneFile) {
    for (bool sharedEnvironment : {false, true}) {
        SCOPED_TRACE(sharedEnvironment ? "one environment" : "two environments");
        TempDir dir;
        const std::string path = dir.File("shared.dat");
        ASSERT_EQ("", f2::CreateFormat2File(path, Format2Layout(false)));
        ORK_ENV envs[2] = {ORK_AllocEnv(), 0};
        envs[1] = sharedEnvironment ? envs[0] : ORK_AllocEnv();
        ORK_HANDLE handles[2];
        for (int i = 0; i < 2; ++i) {
            handles[i] = ORK_OpenExt(envs[i], path.c_str(), nullptr, 0, 0, nullptr);
            ASSERT_GT(handles[i], 0);
        }
        int failures[2] = {};
        auto writer = [&](int i) {
            const char name = static_cast<char>('A' + i);
            for (int n = 0; n < kThreadEach; ++n) {
                const std::string key = Key(name, n), data = Data(name, n);
                if (ORK_insert(handles[i], data.data(), static_cast<int32_t>(data.size()), key.data(), 8) != 0)
                    ++failures[i];
                if (n % 5 == 4 && ORK_remove(handles[i], Key(name, n - 1).c_str(), 8) != 0)
                    ++failures[i];
            }
        };
        std::thread first(writer, 0), second(writer, 1);
        first.join();
        second.join();
        EXPECT_EQ(0, failures[0] + failures[1]);

        for (ORK_HANDLE h : handles) {
            std::set<std::string> keys;
            char buffer[128];
            ORK_seek(h, "", 0, 1); // the first entry is current
            for (int32_t mode = ORK_READ_SAME; ORK_read(h, buffer, sizeof buffer, mode) >= 0; mode = ORK_READ_NEXT)
                keys.insert(std::string(buffer, 8));
            EXPECT_EQ(size_t(2 * kThreadEach * 4 / 5), keys.size());
            EXPECT_EQ(0u, keys.count(Key('A', 3)) + keys.count(Key('B', 8)));
        }
        std::vector<std::string> problems;
        EXPECT_EQ(0, f2::CheckFormat2File(handles[0], problems));
        EXPECT_EQ(std::vector<std::string>{}, problems);
        ORK_DeAllocEnv(envs[0]);
        if (!sharedEnvironment)
            ORK_DeAllocEnv(envs[1]);
    }
}

} // namespace
} // namespace orx::test
