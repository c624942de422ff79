/*
 * Tests the environment's transaction calls with a fake format driver: the return codes with and
 * without an open transaction, ending a transaction from another thread, and how commit and
 * rollback walk the open handles.
 */
#include "helpers/fake_driver.h"
#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>
#include <thread>

namespace orx::test {
namespace {

TEST(Transactions, BeginCommitRollbackResults) {
    ORK_ENV env = ORK_AllocEnv();
    // Without an open transaction, commit and rollback both report -37.
    EXPECT_EQ(-37, ORK_CommitTX(env));
    EXPECT_EQ(-37, ORK_RollbackTX(env));
    EXPECT_EQ(0, ORK_BeginTX(env)); // no handles at all
    EXPECT_EQ(0, ORK_CommitTX(env));
    // The first commit ended the transaction, so a second one is back to -37.
    EXPECT_EQ(-37, ORK_CommitTX(env));
    ORK_DeAllocEnv(env);
}

TEST(Transactions, SecondBeginLeavesTheEnvironmentFree) {
    ORK_ENV env = ORK_AllocEnv();
    ASSERT_EQ(0, ORK_BeginTX(env));
    // A second begin fails with -36 but keeps the first transaction open.
    EXPECT_EQ(-36, ORK_BeginTX(env));
    int32_t fromOtherThread = 1;
    // A rollback from another thread still ends the transaction begun on this one, so the begin
    // below succeeds.
    std::thread other([&] { fromOtherThread = ORK_RollbackTX(env); });
    other.join();
    EXPECT_EQ(0, fromOtherThread);
    EXPECT_EQ(0, ORK_BeginTX(env));
    ORK_DeAllocEnv(env);
}

TEST(Transactions, VisitsHandlesUntilTheFirstFailure) {
    FakeFormat1Driver fake;
    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    for (const char *name : {"a.dat", "b.dat", "c.dat"})
        ASSERT_GT(ORK_OpenExt(env, dir.Write(name, FileWithMagic("[Orxkey]")).c_str(), nullptr, 0, 0, nullptr), 0);

    ASSERT_EQ(0, ORK_BeginTX(env));
    EXPECT_EQ(0, ORK_CommitTX(env));
    EXPECT_EQ(3, Counters().commits);

    // The fake's commit result also governs rollbacks, so the first handle's rollback fails with
    // -2.
    Counters().commitResult = -2;
    ASSERT_EQ(0, ORK_BeginTX(env));
    EXPECT_EQ(-2, ORK_RollbackTX(env));
    EXPECT_EQ(1, Counters().rollbacks) << "handles after the failing one are passed over";
    EXPECT_EQ(-37, ORK_RollbackTX(env)) << "a failed rollback still ends the transaction";
    Counters().commitResult = 0;
    ORK_DeAllocEnv(env);
}

// A zero, negative or unallocated environment number gives -2.
TEST(Transactions, BadEnvironmentNumbers) {
    for (ORK_ENV env : {0, -1, 77})
        EXPECT_EQ(-2, ORK_BeginTX(env)) << env;
}

} // namespace
} // namespace orx::test
