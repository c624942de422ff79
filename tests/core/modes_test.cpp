/*
 * Exercises environment modes through ORSetEnvMode and ORGetEnvMode. Each settable numeric mode
 * accepts some values and refuses others, and a successful set returns the value it replaced. Text
 * modes are copied and cut to a fixed capacity. Some mode numbers only answer queries, and
 * negative modes act on handles. A refused call returns ORK_MODE_REFUSED and leaves the stored
 * value unchanged.
 */
#include "helpers/fake_driver.h"
#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <cstring>
#include <gtest/gtest.h>

namespace orx::test {
namespace {

// Each case uses a fresh environment, so before holds that mode's default. For example, mode 3
// accepts 1, 4 and 0xC but refuses 0, 5, 6, 7 and 8, and mode 5 takes 2000 but not 2001. Mode 0,
// numbers from 10 up, and -2 are refused for setting.
TEST(EnvironmentModes, NumericModesAcceptAndRefuse) {
    struct Case {
        int32_t mode;
        intptr_t value;
        bool accepted;
    };
    const Case cases[] = {
        {1, 1, true},  {1, 2, false}, {1, -1, false}, {2, 1, true},     {2, 3, false},     {3, 0, false},
        {3, 1, true},  {3, 4, true},  {3, 5, false},  {3, 6, false},    {3, 7, false},     {3, 0xC, true},
        {3, 8, false}, {4, 1, true},  {4, 2, false},  {5, 2000, true},  {5, 2001, false},  {5, -1, false},
        {0, 0, false}, {10, 1, false}, {11, 1, false}, {14, 1, false}, {15, 1, false}, {-2, 1, false},
    };
    for (const Case &c : cases) {
        ORK_ENV env = ORK_AllocEnv();
        // Only modes 1 to 5 are read beforehand; for any other number, only the refusal is
        // checked.
        intptr_t before = c.mode >= 1 && c.mode <= 5 ? ORGetEnvMode(env, c.mode) : 0;
        intptr_t result = ORSetEnvMode(env, c.mode, c.value);
        if (c.accepted) {
            EXPECT_EQ(before, result) << "mode " << c.mode << " value " << c.value;
            EXPECT_EQ(c.value, ORGetEnvMode(env, c.mode)) << "mode " << c.mode;
        } else {
            EXPECT_EQ(ORK_MODE_REFUSED, result) << "mode " << c.mode << " value " << c.value;
            if (c.mode >= 1 && c.mode <= 5) {
                EXPECT_EQ(before, ORGetEnvMode(env, c.mode)) << "a refusal changes nothing";
            }
        }
        ORK_DeAllocEnv(env);
    }
}

// Modes 9 and 13 take arbitrary numbers. Each starts at 0, and each set returns the value it
// replaces.
TEST(EnvironmentModes, SetReturnsThePreviousValue) {
    ORK_ENV env = ORK_AllocEnv();
    EXPECT_EQ(0, ORSetEnvMode(env, 1, 1));
    EXPECT_EQ(1, ORSetEnvMode(env, 1, 0));
    EXPECT_EQ(0, ORSetEnvMode(env, 9, 1234));
    EXPECT_EQ(1234, ORSetEnvMode(env, 9, 99));
    EXPECT_EQ(0, ORSetEnvMode(env, 13, 20222));
    EXPECT_EQ(20222, ORGetEnvMode(env, 13));
    ORK_DeAllocEnv(env);
}

// Text modes take a pointer. A null pointer is refused for mode 6 but clears mode 12 to "". The
// 3000-character text comes back cut to each mode's capacity (256, 1024, 256, 127), so the stored
// string is a separate copy.
TEST(EnvironmentModes, TextModesAreCopiedAndCut) {
    ORK_ENV env = ORK_AllocEnv();
    EXPECT_EQ(ORK_MODE_REFUSED, ORSetEnvMode(env, 6, 0));
    std::string longText(3000, 'x');
    const struct {
        int32_t mode;
        size_t capacity;
    } texts[] = {{6, 256}, {7, 1024}, {8, 256}, {12, 127}};
    for (auto [mode, capacity] : texts) {
        EXPECT_EQ(0, ORSetEnvMode(env, mode, reinterpret_cast<intptr_t>(longText.c_str())));
        const char *stored = reinterpret_cast<const char *>(ORGetEnvMode(env, mode));
        EXPECT_EQ(capacity, std::strlen(stored)) << "mode " << mode;
    }
    EXPECT_EQ(0, ORSetEnvMode(env, 12, 0));
    EXPECT_STREQ("", reinterpret_cast<const char *>(ORGetEnvMode(env, 12)));
    ORK_DeAllocEnv(env);
}

// Mode 10 reports 4002000 and mode 0 reports 0. Modes 15 and 16 and negative numbers are refused
// on an environment. Mode 14 uses the host in mode 12 and the port in mode 13, and gives -43 when
// nothing answers.
TEST(EnvironmentModes, Queries) {
    ORK_ENV env = ORK_AllocEnv();
    EXPECT_EQ(4002000, ORGetEnvMode(env, 10));
    EXPECT_EQ(0, ORGetEnvMode(env, 0));
    EXPECT_EQ(ORK_MODE_REFUSED, ORGetEnvMode(env, 16));
    EXPECT_EQ(ORK_MODE_REFUSED, ORGetEnvMode(env, 15));
    EXPECT_EQ(ORK_MODE_REFUSED, ORGetEnvMode(env, -12));
    // No host stored: connecting is refused, and so is the server's version.
    EXPECT_EQ(ORK_MODE_REFUSED, ORGetEnvMode(env, 14));
    EXPECT_EQ(ORK_MODE_REFUSED, ORGetEnvMode(env, 11));
    ORSetEnvMode(env, 12, reinterpret_cast<intptr_t>("127.0.0.1"));
    ORSetEnvMode(env, 13, 20222);
    EXPECT_EQ(-43, ORGetEnvMode(env, 14)) << "no server can be reached";
    // An environment number is not a handle, nor the other way round.
    EXPECT_EQ(ORK_MODE_REFUSED, ORGetEnvMode(env, -4));
    EXPECT_EQ(ORK_MODE_REFUSED, ORGetEnvMode(0, 10));
    ORK_DeAllocEnv(env);
}

// On a handle, mode -4 gives -1 under the fake driver. Mode -1 returns the address of the file
// control block's callerSlot, which the caller may write through. Setting mode -1 stores the
// handle's error number.
TEST(EnvironmentModes, HandleQueries) {
    FakeFormat1Driver fake;
    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, dir.Write("f.dat", FileWithMagic("[Orxkey]")).c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    EXPECT_EQ(-1, ORGetEnvMode(h, -4)) << "a driver without a record count";
    auto *slot = reinterpret_cast<intptr_t *>(ORGetEnvMode(h, -1));
    ASSERT_NE(nullptr, slot);
    *slot = 42; // the caller's to keep
    EXPECT_EQ(42, FindHandle(h)->fcb->callerSlot);
    EXPECT_EQ(0, ORSetEnvMode(h, -1, 17));
    EXPECT_EQ(17, ORK_geterrno(h));
    ORK_DeAllocEnv(env);
}

} // namespace
} // namespace orx::test
