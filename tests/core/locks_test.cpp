// Record locks between two environments of one process and between two
// processes; the lock in hand and the kept list.
#include "helpers/child_process.h"
#include "helpers/fake_driver.h"
#include "helpers/temp_dir.h"

#include "core/errors.h"
#include "core/locks.h"

#include <orxio/orxio.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace orx::test {
namespace {

// The file is opened once in envA (mine) and once in envB (theirs), so a lock held through one
// handle shows up as contention through the other. TearDown releases both environments, which
// closes both handles.
class LocksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        mine = &Open(envA);
        theirs = &Open(envB);
    }
    void TearDown() override {
        ORK_DeAllocEnv(envA);
        ORK_DeAllocEnv(envB);
    }
    Handle &Open(ORK_ENV env) {
        ORK_HANDLE number = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        EXPECT_GT(number, 0);
        return *FindHandle(number);
    }
    // Whether the other environment could take the record at once.
    bool FreeForOthers(int64_t offset) {
        // Probes by taking a one-byte record lock through theirs and dropping it at once. A
        // nonzero result means the other environment holds that record.
        if (LockRange(*theirs, offset, 1, LockKind::Record) != 0)
            return false;
        UnlockRange(*theirs, offset, 1, LockKind::Record);
        return true;
    }

    FakeFormat1Driver fake;
    TempDir dir;
    std::string path = dir.Write("locks.dat", FileWithMagic("[Orxkey]"));
    ORK_ENV envA = ORK_AllocEnv(), envB = ORK_AllocEnv();
    Handle *mine = nullptr, *theirs = nullptr;
};

// A record offset is moved into the lock range by setting a high bit: 0x1234 becomes 0x80001234.
// With largeFileLocks the bit moves to the top of 64 bits, giving 0x8000000000001234.
TEST_F(LocksTest, LockPositionsLieFarBeyondData) {
    FileControlBlock fcb;
    EXPECT_EQ(0x80000100u, LockPosition(fcb, 0x100));
    EXPECT_EQ(0x80001234u, LockPosition(fcb, 0x1234));
    fcb.largeFileLocks = true;
    EXPECT_EQ(0x8000000000001234ULL, LockPosition(fcb, 0x1234));
}

// Locking the record already in hand succeeds again. With envB's mode 3 at 0x4, a busy record
// returns kErrBusy at once. Setting 0x2, which returns the old 0x4, makes the lock wait until the
// holder releases; theirs then has 512 in hand.
TEST_F(LocksTest, BusyRecordNoWaitAndWait) {
    ASSERT_EQ(0, LockRecord(*mine, 512, 1));
    EXPECT_EQ(0, LockRecord(*mine, 512, 1)) << "the lock in hand is granted again";

    ASSERT_EQ(0, ORSetEnvMode(envB, 3, 0x4));
    EXPECT_EQ(kErrBusy, LockRecord(*theirs, 512, 1));
    EXPECT_EQ(0, LockRecord(*theirs, 513, 1)) << "other records stay free";

    ASSERT_EQ(0x4, ORSetEnvMode(envB, 3, 0x2));
    auto waiter = std::async(std::launch::async, [&] { return LockRecord(*theirs, 512, 1); });
    // No answer within 150 ms is taken to mean the waiter is blocked on the held record.
    EXPECT_EQ(std::future_status::timeout, waiter.wait_for(std::chrono::milliseconds(150)));
    ReleaseRecordLock(*mine);
    EXPECT_EQ(0, waiter.get()) << "granted once the holder lets go";
    EXPECT_EQ(512, theirs->fcb->lockInHand.offset);
}

// With mode 3 at 0x1, LockRecord reports success but takes no lock unless the call asked for one.
// Once callAskedLocks is set, the record is really held.
TEST_F(LocksTest, LocksOnlyWhenAskedSkipsUnaskedCalls) {
    ASSERT_EQ(0, ORSetEnvMode(envA, 3, 0x1));
    EXPECT_EQ(0, LockRecord(*mine, 700, 1));
    EXPECT_TRUE(FreeForOthers(700));
    mine->callAskedLocks = true;
    EXPECT_EQ(0, LockRecord(*mine, 700, 1));
    EXPECT_FALSE(FreeForOthers(700));
}

// Keeping the lock in hand raises the environment's pass counter by exactly one. It also moves the
// lock to the kept list, so locking 2000 leaves 1000 held. Locking a kept offset is granted at
// once and drops 2000, which was the lock in hand.
TEST_F(LocksTest, KeptLocksSurviveLaterLocksUntilReleased) {
    const uint32_t passes = FindEnvironment(envA)->passCounter.load();
    ASSERT_EQ(0, LockRecord(*mine, 1000, 1));
    KeepRecordLock(*mine);
    EXPECT_EQ(passes + 1, FindEnvironment(envA)->passCounter.load());
    ASSERT_EQ(0, LockRecord(*mine, 2000, 1));
    EXPECT_FALSE(FreeForOthers(1000)) << "a kept lock outlives the next lock";
    EXPECT_EQ(0, LockRecord(*mine, 1000, 1)) << "a kept offset is granted at once";
    EXPECT_TRUE(FreeForOthers(2000)) << "taking the kept record released the one in hand";

    ReleaseKeptLocks(*mine, 1000);
    EXPECT_TRUE(FreeForOthers(1000));
    EXPECT_FALSE(IsKept(*mine->fcb, 1000));
}

// Kept locks sit in blocks of twenty chained through next. Forty-five locks fill three blocks (20,
// 20, 5), so 4200 and 4500 lie in the third. A release with -1 unlinks every chained block, zeroes
// the first block's count and frees all 45 records.
TEST_F(LocksTest, MoreThanTwentyKeptLocksUseASecondBlock) {
    for (int64_t offset = 1; offset <= 45; ++offset) {
        ASSERT_EQ(0, LockRecord(*mine, offset * 100, 1));
        KeepRecordLock(*mine);
    }
    ASSERT_NE(nullptr, mine->fcb->keptLocks.next);
    ASSERT_NE(nullptr, mine->fcb->keptLocks.next->next);
    EXPECT_FALSE(FreeForOthers(4500));
    ReleaseKeptLocks(*mine, 4200); // one from the third block
    EXPECT_TRUE(FreeForOthers(4200));
    EXPECT_FALSE(FreeForOthers(4100));

    ReleaseKeptLocks(*mine, -1);
    EXPECT_EQ(nullptr, mine->fcb->keptLocks.next) << "every block but the first is freed";
    EXPECT_EQ(0, mine->fcb->keptLocks.count);
    for (int64_t offset = 1; offset <= 45; ++offset)
        EXPECT_TRUE(FreeForOthers(offset * 100)) << offset;
}

TEST_F(LocksTest, KeptListStaysInStepThroughScatteredReleases) {
    // Four blocks of twenty; then a whole middle block, single entries of
    // others, and an offset never kept are released one at a time.
    auto keep = [&](int64_t offset) {
        ASSERT_EQ(0, LockRecord(*mine, offset, 1));
        KeepRecordLock(*mine);
    };
    for (int64_t n = 1; n <= 80; ++n)
        keep(n * 10);
    std::vector<int64_t> released;
    for (int64_t n = 21; n <= 40; ++n)
        released.push_back(n * 10); // the second block, emptied and freed
    for (int64_t n : {1, 7, 20, 45, 80})
        released.push_back(n * 10);
    for (int64_t offset : released)
        ReleaseKeptLocks(*mine, offset);
    // Offset 5 was never kept, so releasing it changes no count and no lock, as the loop below
    // confirms.
    ReleaseKeptLocks(*mine, 5); // not kept: nothing happens
    for (int64_t n = 1; n <= 80; ++n) {
        const bool gone = std::find(released.begin(), released.end(), n * 10) != released.end();
        EXPECT_EQ(!gone, IsKept(*mine->fcb, n * 10)) << n;
        EXPECT_EQ(gone, FreeForOthers(n * 10)) << n;
    }
    // After the releases, the first block holds 17 (1, 7 and 20 gone). The second block lost all
    // twenty entries and is unlinked. The former third and fourth blocks now follow the first,
    // holding 19 each (45 and 80 gone).
    const KeptLockBlock &first = mine->fcb->keptLocks;
    ASSERT_NE(nullptr, first.next);
    ASSERT_NE(nullptr, first.next->next);
    EXPECT_EQ(nullptr, first.next->next->next) << "the emptied block is out of the chain";
    EXPECT_EQ(17, first.count);

    // New locks fill the first block's holes before later blocks.
    for (int64_t offset : {1001, 1002, 1003, 1004})
        keep(offset);
    // Three of the new locks fill the first block's holes, taking it from 17 to 20. The fourth
    // fills the hole that 45 left in the block now second in the chain.
    EXPECT_EQ(20, first.count);
    EXPECT_EQ(20, first.next->count) << "the third block's hole after the fourth lock";
    for (int64_t offset : {1001, 1002, 1003, 1004}) {
        EXPECT_TRUE(IsKept(*mine->fcb, offset));
        ReleaseKeptLocks(*mine, offset);
        EXPECT_FALSE(IsKept(*mine->fcb, offset));
        EXPECT_TRUE(FreeForOthers(offset));
    }

    // The full release also frees the blocks that remain. A keep made afterwards must still
    // register.
    ReleaseKeptLocks(*mine, -1);
    EXPECT_EQ(nullptr, first.next);
    for (int64_t n = 1; n <= 80; ++n)
        EXPECT_FALSE(IsKept(*mine->fcb, n * 10)) << n;
    keep(77);
    EXPECT_TRUE(IsKept(*mine->fcb, 77)) << "the list works again after a full release";
}

// Releasing kept locks touches only the kept list. Asking to release 400, the lock in hand, leaves
// it held. A release with -1 frees 300 but still not 400.
TEST_F(LocksTest, ReleasingKeptLocksLeavesTheLockInHand) {
    ASSERT_EQ(0, LockRecord(*mine, 300, 1));
    KeepRecordLock(*mine);
    ASSERT_EQ(0, LockRecord(*mine, 400, 1));
    ReleaseKeptLocks(*mine, 400);
    EXPECT_FALSE(FreeForOthers(400));
    ReleaseKeptLocks(*mine, -1);
    EXPECT_TRUE(FreeForOthers(300));
    EXPECT_FALSE(FreeForOthers(400));
}

// reader carries the read-only mode bit, so its header lock marks the file as held read-only. A
// writer's lock on the same file takes that over, and the state flips to writer. Another
// environment is refused with 1. After the unlock, a second unlock does nothing and the other
// environment can lock.
TEST_F(LocksTest, HeaderLockBookkeeping) {
    Handle &reader = Open(envA);
    reader.mode |= kModeReadOnly;
    EXPECT_EQ(0, LockRange(reader, 0x100, 1, LockKind::Header));
    EXPECT_EQ(kStateHeaderHeldReadOnly, reader.fcb->state & (kStateHeaderHeldReadOnly | kStateHeaderHeldWriter));
    EXPECT_EQ(0, LockRange(reader, 0x100, 1, LockKind::Header)) << "already held for the file";
    EXPECT_EQ(0, LockRange(*mine, 0x100, 1, LockKind::Header)) << "a writer takes over the reader's lock";
    EXPECT_EQ(kStateHeaderHeldWriter, mine->fcb->state & (kStateHeaderHeldReadOnly | kStateHeaderHeldWriter));
    EXPECT_EQ(1, LockRange(*theirs, 0x100, 1, LockKind::Header)) << "another environment is kept out";
    EXPECT_EQ(0, UnlockRange(*mine, 0x100, 1, LockKind::Header));
    EXPECT_EQ(0u, mine->fcb->state & (kStateHeaderHeldReadOnly | kStateHeaderHeldWriter));
    EXPECT_EQ(0, UnlockRange(*mine, 0x100, 1, LockKind::Header)) << "nothing held: nothing to do";
    EXPECT_EQ(0, LockRange(*theirs, 0x100, 1, LockKind::Header));
}

// A view type has no kept list. Both calls throw and leave 5 in the handle's error field. The type
// is restored before TearDown releases the environment.
TEST_F(LocksTest, TypesWithoutKeptListsRefuseThem) {
    mine->type = kTypeView;
    EXPECT_THROW(KeepRecordLock(*mine), RaisedError);
    EXPECT_THROW(ReleaseKeptLocks(*mine, -1), RaisedError);
    EXPECT_EQ(5, mine->error);
    mine->type = kTypeFormat1;
}

// The holder is another process: the lock must be visible across processes.
TEST_F(LocksTest, RecordBusyInAnotherProcess) {
    // The helper process locks offset 4096 in the file and creates the marker once it holds the
    // lock. The test polls for the marker for up to 300 × 20 ms = 6 s.
    std::string marker = dir.File("holding");
    const std::string command = HelperCommand("lock_holder") + " " + path + " 4096 " + marker;
    std::FILE *holder = popen(command.c_str(), "w");
    ASSERT_NE(nullptr, holder);
    for (int i = 0; i < 300 && !std::filesystem::exists(marker); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(marker)) << "the holder never took its lock";

    // A no-wait attempt must see the other process's lock as busy. A waiting attempt blocks until
    // "release" is written to the helper's stdin. pclose then returns the helper's exit status,
    // which must be 0.
    ASSERT_EQ(0, ORSetEnvMode(envA, 3, 0x4));
    EXPECT_EQ(kErrBusy, LockRecord(*mine, 4096, 1));
    ASSERT_EQ(0x4, ORSetEnvMode(envA, 3, 0x2));
    auto waiter = std::async(std::launch::async, [&] { return LockRecord(*mine, 4096, 1); });
    EXPECT_EQ(std::future_status::timeout, waiter.wait_for(std::chrono::milliseconds(150)));
    std::fputs("release\n", holder);
    std::fflush(holder);
    EXPECT_EQ(0, waiter.get());
    EXPECT_EQ(0, pclose(holder));
}

} // namespace
} // namespace orx::test
