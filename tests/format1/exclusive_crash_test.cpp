// A process that holds a file alone keeps changes in memory between
// operations; killed at any point between operations, it must leave a file
// that opens, checks and verifies clean, whose records are all whole (those
// not yet written are lost, which the exclusive hold allows).
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "format1/check.h"
#include "format1/format1.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace orx::test {
namespace {

class ExclusiveCrash : public ::testing::TestWithParam<const char *> {};

TEST_P(ExclusiveCrash, AKilledWriterLeavesWholeOperations) {
    const std::string empty = FileContents(std::string(ORXIO_TEST_DATA_DIR) + "/format1/data/" + GetParam() + ".dat");
    for (int count : {1, 40, 300, 2500}) {
        SCOPED_TRACE(std::to_string(count) + " inserts");
        TempDir dir;
        const std::string path = dir.Write("x.dat", empty);
#ifdef _WIN32
        const std::string command = "exclusive_writer.exe " + path + " " + std::to_string(count);
#else
        const std::string command = "./exclusive_writer " + path + " " + std::to_string(count);
#endif
        ASSERT_EQ(0, std::system(command.c_str()));

        ORK_ENV env = ORK_AllocEnv();
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
        EXPECT_EQ(std::vector<std::string>{}, f1::CheckFile(static_cast<f1::Format1Handle &>(*FindHandle(h))));
        char buffer[128], expected[64];
        int records = 0;
        ORK_seek(h, "", 0, 1);
        for (int32_t n; (n = ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) >= 0; ++records) {
            const int number = std::atoi(std::string(buffer + 1, 7).c_str());
            const int length = std::snprintf(expected, sizeof expected, "U%05dG%03d whole record %d", number,
                                             number % 17, number);
            EXPECT_EQ(std::string(expected, length), std::string(buffer + 8, n - 8)) << "a whole record";
        }
        EXPECT_EQ(4, ORK_geterrno(h));
        EXPECT_LE(records, count);
        EXPECT_EQ(records, ORGetEnvMode(h, -4)) << "the header counts the records the keys hold";
        // A writer after the crash finds room and keeps the file sound.
        EXPECT_EQ(0, ORK_insert(h, "after the crash", 15, "Z0000000", 8)) << ORK_geterrno(h);
        ORK_DeAllocEnv(env);
        EXPECT_EQ("clean", VerifyFormat1(path));
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ExclusiveCrash, ::testing::Values("empty_slot_data", "empty_block_data"));

} // namespace
} // namespace orx::test
