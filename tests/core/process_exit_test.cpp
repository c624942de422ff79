// A process that returns from main with environments and handles still open:
// the library closes them as it goes away, and what they wrote reaches the
// file intact.
#include "helpers/child_process.h"
#include "helpers/long_records.h"
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace orx::test {
namespace {

TEST(ProcessExit, HandlesLeftOpenAreClosedAndTheirRecordsWritten) {
    constexpr int kCount = 300;
    TempDir dir;
    const std::string path = dir.File("left-open.dat");
    ASSERT_EQ("", f1::CreateFormat1File(path, LongRecordFile()));
    const std::string command = HelperCommand("unclosed_writer") + " " + path + " " + std::to_string(kCount);
    std::FILE *writer = popen(command.c_str(), "w");
    ASSERT_NE(nullptr, writer);
    EXPECT_EQ(0, pclose(writer)) << "the writer failed or died on its way out";

    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    EXPECT_EQ(kCount, ORGetEnvMode(h, -4));
    std::string buffer(kLongRecordLength + 16, '\0');
    ORK_seek(h, "", 0, 1);
    int n = 0;
    for (int32_t got; (got = ORK_read(h, buffer.data(), static_cast<int32_t>(buffer.size()), ORK_READ_NEXT)) >= 0;
         ++n) {
        ASSERT_EQ(kLongRecordLength, got) << "record " << n;
        EXPECT_EQ(LongRecordKey(n) + LongRecordData(n), buffer.substr(0, got)) << "record " << n;
    }
    EXPECT_EQ(kCount, n);
    ORK_DeAllocEnv(env);
    EXPECT_EQ("clean", VerifyFormat1(path));
}

} // namespace
} // namespace orx::test
