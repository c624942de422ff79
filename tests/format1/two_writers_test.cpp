// Two processes inserting into one file at the same time: each insert holds
// the header lock from its search to its last block, so the other process
// waits, refreshes its view of the file and loses nothing. The other process
// is orxutil loading JSON lines through the library.
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "format1/check.h"
#include "format1/face.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>

namespace orx::test {
namespace {

constexpr int kEach = 10000;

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

TEST(TwoWriters, InsertingAtOnceLosesNothing) {
    for (bool blockModel : {false, true}) {
        SCOPED_TRACE(blockModel ? "block model" : "slot model");
        TempDir dir;
        const std::string path = dir.File("shared.dat");
        ASSERT_EQ("", f1::CreateFormat1File(path, Layout(blockModel)));
#ifdef _WIN32
        const std::string command = "orxutil.exe load " + path;
#else
        const std::string command = "./orxutil load " + path;
#endif
        std::FILE *other = popen(command.c_str(), "w");
        ASSERT_NE(nullptr, other);
        std::thread feeder([&] {
            for (int n = 0; n < kEach; ++n)
                std::fprintf(other, "{\"key\": \"%s\", \"data\": \"%s\"}\n", Key('B', n).c_str(),
                             Data('B', n).c_str());
        });

        ORK_ENV env = ORK_AllocEnv();
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
        for (int n = 0; n < kEach; ++n) {
            const std::string key = Key('A', n), data = Data('A', n);
            ASSERT_EQ(0, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), key.data(), 8))
                << key << ": error " << ORK_geterrno(h);
        }
        feeder.join();
        EXPECT_EQ(0, pclose(other)) << "orxutil load failed";

        std::set<std::string> found;
        char buffer[128];
        ORK_seek(h, "", 0, 1);
        for (int32_t got; (got = ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) >= 0;) {
            const std::string key(buffer, 8);
            EXPECT_EQ(Data(key[0], std::stoi(key.substr(1))), std::string(buffer + 8, got - 8)) << key;
            found.insert(key);
        }
        EXPECT_EQ(2u * kEach, found.size());
        EXPECT_EQ(2 * kEach, ORGetEnvMode(h, -4));
        int alternates = 0;
        ORK_seek(h, "", 0, 2);
        while (ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT) >= 0)
            ++alternates;
        EXPECT_EQ(2 * kEach, alternates);
        EXPECT_TRUE(f1::CheckFile(f1::AsFormat1(*FindHandle(h))).empty());
        ORK_DeAllocEnv(env);
        EXPECT_EQ("clean", VerifyFormat1(path));
    }
}

} // namespace
} // namespace orx::test
