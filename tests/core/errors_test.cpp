/*
 * Checks the error texts. Numbers in the fixed table get their text, and any number outside it,
 * negatives included, gets "Unknown error". Handle 0 reports error 2. A number set on a handle
 * through mode -1 of ORSetEnvMode is reported back with its text. A failing dictionary call stores
 * its real number rather than the -1 it returns.
 */
#include "helpers/fake_driver.h"
#include "helpers/temp_dir.h"

#include "core/errors.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>

namespace orx::test {
namespace {

TEST(ErrorTexts, FixedTable) {
    const std::pair<int32_t, const char *> cases[] = {
        {0, "Okay"},
        {1, "Can't open data file"},
        {23, "File header or record busy -- retry later"},
        {33, "File does not exist"},
        {35, "Access Violation: File is in Read Only mode"},
        {36, "Begin transaction without ending previous transaction"},
        {42, "No more file handles available (too many open files)"},
        {44, "Version wrong"},
        {45, "Unknown error"},
        {1000, "Unknown error"},
        {-1, "Unknown error"},
        {-37, "Unknown error"},
    };
    for (auto [number, text] : cases)
        EXPECT_STREQ(text, ErrorText(number)) << number;
}

// Handle 0 reports error 2 and its text without any open.
TEST(ErrorTexts, NullHandle) {
    EXPECT_EQ(2, ORK_geterrno(0));
    EXPECT_STREQ("Bad file handle number", ORK_strerr(0));
}

// Mode -1 of ORSetEnvMode on a handle returns 0 and stores the value as that handle's error
// number. The text then follows the table, including for numbers the table lacks.
TEST(ErrorTexts, HandleNumbersThroughSetEnvMode) {
    FakeFormat1Driver fake;
    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, dir.Write("f.dat", FileWithMagic("[Orxkey]")).c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    EXPECT_EQ(0, ORK_geterrno(h));
    EXPECT_STREQ("Okay", ORK_strerr(h));
    const std::pair<int32_t, const char *> cases[] = {{44, "Version wrong"}, {45, "Unknown error"}, {-3, "Unknown error"}};
    for (auto [number, text] : cases) {
        EXPECT_EQ(0, ORSetEnvMode(h, -1, number));
        EXPECT_EQ(number, ORK_geterrno(h));
        EXPECT_STREQ(text, ORK_strerr(h));
    }
    ORK_DeAllocEnv(env);
}

// ORK_dict with selector 99 fails and returns -1. The stored error number is 3, not that return
// value.
TEST(ErrorTexts, RaisedNumberIsNeverMinusOne) {
    FakeFormat1Driver fake;
    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, dir.Write("f.dat", FileWithMagic("[Orxkey]")).c_str(), nullptr, 0, 0, nullptr);
    char buffer[8];
    ASSERT_EQ(-1, ORK_dict(h, 99, buffer, sizeof buffer));
    EXPECT_EQ(3, ORK_geterrno(h));
    ORK_DeAllocEnv(env);
}

} // namespace
} // namespace orx::test
