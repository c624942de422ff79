// Environments and handles: file control block sharing, shutdown, numbers.
#include "helpers/fake_driver.h"
#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>

namespace orx::test {
namespace {

// Each test has the fake driver in scope, and shared.dat carries a magic that detection accepts.
class EnvironmentTest : public ::testing::Test {
  protected:
    FakeFormat1Driver fake;
    TempDir dir;
    std::string path = dir.Write("shared.dat", FileWithMagic("[Orxkey]"));

    ORK_HANDLE Open(ORK_ENV env, const std::string &name) {
        return ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, nullptr);
    }
};

// Two opens of one file in one environment share a file control block, and the same file in
// another environment gets its own. IsLastUser is read inside the environment's section. For b it
// turns true only after a is closed.
TEST_F(EnvironmentTest, OneFileControlBlockPerFileAndEnvironment) {
    ORK_ENV first = ORK_AllocEnv(), second = ORK_AllocEnv();
    ORK_HANDLE a = Open(first, path), b = Open(first, path), c = Open(second, path);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    ASSERT_GT(c, 0);
    EXPECT_NE(a, b);
    EXPECT_EQ(FindHandle(a)->fcb, FindHandle(b)->fcb);
    EXPECT_NE(FindHandle(a)->fcb, FindHandle(c)->fcb);
    // A file control block's self field points back at the block itself.
    EXPECT_EQ(FindHandle(a)->fcb, FindHandle(a)->fcb->self);
    auto lastUser = [](ORK_HANDLE number) {
        Handle &h = *FindHandle(number);
        EnvSection section(*h.env);
        return IsLastUser(h);
    };
    EXPECT_EQ(0, lastUser(a));
    EXPECT_EQ(1, lastUser(c));

    // The block outlives the first close and goes with the last one.
    EXPECT_EQ(0, ORK_close(a));
    EXPECT_EQ(1, lastUser(b));
    EXPECT_EQ(0, ORK_close(b));
    ORK_DeAllocEnv(first);
    ORK_DeAllocEnv(second);
}

// Releasing an environment during an open transaction rolls back on each of its three handles and
// closes each one, with no commit. Afterwards the handles answer -1 and the environment number
// answers -2. A second release of that number is harmless.
TEST_F(EnvironmentTest, DeAllocRollsBackAndClosesEveryHandle) {
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE handles[] = {Open(env, path), Open(env, path), Open(env, dir.Write("other.dat", FileWithMagic("[Divudi]")))};
    for (ORK_HANDLE h : handles)
        ASSERT_GT(h, 0);
    ASSERT_EQ(0, ORK_BeginTX(env));
    ORK_DeAllocEnv(env);
    EXPECT_EQ(3, Counters().rollbacks);
    EXPECT_EQ(0, Counters().commits);
    EXPECT_EQ(3, Counters().closes);
    for (ORK_HANDLE h : handles)
        EXPECT_EQ(-1, ORK_getpos(h)) << "a handle of a released environment is gone";
    EXPECT_EQ(-2, ORK_CommitTX(env)) << "the environment number is retired";
    ORK_DeAllocEnv(env); // a second release of the same number does nothing
}

// A closed handle's number is not given to the next open. A released environment number is refused
// both by transaction calls and by mode queries.
TEST_F(EnvironmentTest, NumbersAreNotReusedAtOnce) {
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE first = Open(env, path);
    ASSERT_EQ(0, ORK_close(first));
    ORK_HANDLE second = Open(env, path);
    EXPECT_NE(first, second);
    EXPECT_EQ(-1, ORK_getpos(first));
    ORK_DeAllocEnv(env);
    EXPECT_EQ(-2, ORK_BeginTX(env));
    EXPECT_EQ(ORK_MODE_REFUSED, ORGetEnvMode(env, 10));
}

// ORK_open and environment number 0 reach the same default environment, so their handles share a
// file control block.
TEST_F(EnvironmentTest, OpenWithoutEnvironmentUsesTheDefaultOne) {
    ORK_HANDLE h = ORK_open(path.c_str());
    ASSERT_GT(h, 0);
    ORK_HANDLE again = ORK_OpenExt(0, path.c_str(), nullptr, 0, 0, nullptr);
    EXPECT_EQ(FindHandle(h)->fcb, FindHandle(again)->fcb);
    EXPECT_EQ(0, ORK_close(h));
    EXPECT_EQ(0, ORK_close(again));
}

TEST_F(EnvironmentTest, OpenRefusesEnvironmentNumbersNotIssued) {
    // error starts at -7 so that each check proves the open wrote the slot. An environment number
    // that was never issued gives 2, and a null name gives 33.
    int32_t error = -7;
    EXPECT_EQ(-1, ORK_OpenExt(12345, path.c_str(), nullptr, 0, 0, &error));
    EXPECT_EQ(2, error);
    EXPECT_EQ(-1, ORK_OpenExt(0, nullptr, nullptr, 0, 0, &error));
    EXPECT_EQ(33, error);
}

} // namespace
} // namespace orx::test
