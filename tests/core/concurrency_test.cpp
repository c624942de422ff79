// Threads working at once on one environment: two handles of one file, and
// handles or environments closed while other threads are inside calls on
// them. The suite names begin with "Concurrency" so that the
// ThreadSanitizer build can pick these tests out.
#include "helpers/long_records.h"
#include "helpers/temp_dir.h"

#include "core/core.h"
#include "core/errors.h"

#include <orxio/orxio.h>

#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace orx::test {
namespace {

class ConcurrencyTest : public ::testing::Test {
  protected:
    static constexpr int kRecords = 40;

    void SetUp() override {
        ASSERT_EQ("", f1::CreateFormat1File(path, LongRecordFile()));
        ORK_ENV env = ORK_AllocEnv();
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
        for (int n = 0; n < kRecords; ++n) {
            const std::string key = LongRecordKey(n), data = LongRecordData(n);
            ASSERT_EQ(0, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), key.data(), 8));
        }
        ORK_DeAllocEnv(env);
    }

    ORK_HANDLE Open(ORK_ENV env) const {
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        EXPECT_GT(h, 0);
        return h;
    }

    TempDir dir;
    const std::string path = dir.File("long.dat");
};

// Reads every record of the file once through h; the lengths that were not
// a whole record are counted in cut. False once h no longer names a handle.
bool ReadAll(ORK_HANDLE h, int &reads, int &cut) {
    std::string buffer(kLongRecordLength + 16, '\0');
    if (ORK_seek(h, "", 0, 1) == -1 && ORK_geterrno(h) == kErrBadHandle)
        return false;
    for (;;) {
        const int32_t got = ORK_read(h, buffer.data(), static_cast<int32_t>(buffer.size()), ORK_READ_NEXT);
        if (got == -1)
            return ORK_geterrno(h) != kErrBadHandle;
        ++reads;
        if (got != kLongRecordLength)
            ++cut;
    }
}

// Thread B's calls on its own handle must not disturb thread A's reads of
// records in three parts, although both handles share the file's state.
TEST_F(ConcurrencyTest, ReadsStayWholeWhileAnotherHandleIsCalled) {
    ORK_ENV env = ORK_AllocEnv();
    const ORK_HANDLE reader = Open(env), other = Open(env);
    std::atomic<bool> done{false};
    std::thread caller([&] {
        while (!done.load())
            ORK_getpos(other);
    });
    int reads = 0, cut = 0;
    for (int pass = 0; pass < 6000 / kRecords; ++pass)
        ASSERT_TRUE(ReadAll(reader, reads, cut));
    done.store(true);
    caller.join();
    EXPECT_EQ(6000, reads);
    EXPECT_EQ(0, cut) << "reads that returned part of a record";
    ORK_DeAllocEnv(env);
}

enum class Closing { Handle, Environment };

// Readers keep calling, each on its own handle of the file, while the main
// thread closes the handles or releases their environment: the close waits
// for the calls in flight, and every call after it gets -1 as for any
// retired number.
TEST_F(ConcurrencyTest, ClosingUnderCallsInFlight) {
    for (Closing closing : {Closing::Handle, Closing::Environment}) {
        SCOPED_TRACE(closing == Closing::Handle ? "ORK_close" : "ORK_DeAllocEnv");
        for (int round = 0; round < 20; ++round) {
            ORK_ENV env = ORK_AllocEnv();
            std::vector<ORK_HANDLE> handles;
            std::vector<std::thread> readers;
            std::atomic<int> cut{0};
            for (int r = 0; r < 3; ++r) {
                const ORK_HANDLE h = Open(env);
                handles.push_back(h);
                readers.emplace_back([h, &cut] {
                    int reads = 0, cuts = 0;
                    while (ReadAll(h, reads, cuts))
                        ORK_getpos(h);
                    cut += cuts;
                });
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(round % 4));
            if (closing == Closing::Handle) {
                for (ORK_HANDLE h : handles)
                    EXPECT_EQ(0, ORK_close(h));
            } else {
                ORK_DeAllocEnv(env);
            }
            for (std::thread &reader : readers)
                reader.join();
            EXPECT_EQ(0, cut.load());
            for (ORK_HANDLE h : handles) {
                char buffer[16];
                EXPECT_EQ(-1, ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT));
                EXPECT_EQ(kErrBadHandle, ORK_geterrno(h));
                EXPECT_EQ(-1, ORK_close(h));
            }
            if (closing == Closing::Handle)
                ORK_DeAllocEnv(env);
        }
    }
}

// As the I/O server's connections do: threads each make an environment,
// open the file, read and release it, over and over, while another
// environment keeps reading the same file. Every read is whole and every
// open succeeds.
TEST_F(ConcurrencyTest, EnvironmentsComeAndGoOnOneFile) {
    ORK_ENV steady = ORK_AllocEnv();
    const ORK_HANDLE reader = Open(steady);
    std::atomic<bool> done{false};
    std::atomic<int> failed{0};
    std::vector<std::thread> comers;
    for (int t = 0; t < 3; ++t)
        comers.emplace_back([&] {
            for (int round = 0; round < 150; ++round) {
                ORK_ENV env = ORK_AllocEnv();
                const ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
                int reads = 0, cut = 0;
                if (h <= 0 || !ReadAll(h, reads, cut) || reads != kRecords || cut != 0)
                    ++failed;
                ORK_DeAllocEnv(env);
            }
        });
    std::thread watcher([&] {
        for (std::thread &comer : comers)
            comer.join();
        done = true;
    });
    int reads = 0, cut = 0;
    bool readerServed = true;
    while (!done.load() && readerServed)
        readerServed = ReadAll(reader, reads, cut);
    watcher.join();
    EXPECT_TRUE(readerServed);
    EXPECT_EQ(0, failed.load()) << "opens or reads that failed in the environments that came and went";
    EXPECT_EQ(0, cut) << "reads that returned part of a record";
    ORK_DeAllocEnv(steady);
}

// Of two threads that close one handle at once, one closes it.
TEST_F(ConcurrencyTest, OneOfTwoClosesWins) {
    for (int round = 0; round < 50; ++round) {
        ORK_ENV env = ORK_AllocEnv();
        const ORK_HANDLE h = Open(env);
        std::atomic<int> closed{0}, ready{0};
        auto close = [&] {
            ++ready;
            while (ready.load() < 2) {
            }
            closed += ORK_close(h) == 0;
        };
        std::thread first(close), second(close);
        first.join();
        second.join();
        EXPECT_EQ(1, closed.load());
        ORK_DeAllocEnv(env);
    }
}

// Numbers are looked up without a lock while closes and opens hand their
// slots out again: a closed handle's number stays refused however often its
// slot is reused, and the handles that now hold the slot keep working.
TEST_F(ConcurrencyTest, StaleNumbersStayRefusedWhileTheirSlotsAreReused) {
    ORK_ENV env = ORK_AllocEnv();
    std::vector<ORK_HANDLE> stale;
    for (int i = 0; i < 4; ++i) {
        stale.push_back(Open(env));
        ASSERT_EQ(0, ORK_close(stale.back()));
    }
    std::atomic<bool> done{false};
    std::atomic<int> answered{0};
    std::vector<std::thread> callers;
    for (ORK_HANDLE h : stale)
        callers.emplace_back([h, &done, &answered] {
            while (!done.load())
                answered += ORK_getpos(h) != -1;
        });
    for (int round = 0; round < 200; ++round) {
        const ORK_HANDLE h = Open(env);
        for (ORK_HANDLE old : stale)
            EXPECT_NE(old, h);
        EXPECT_NE(-1, ORK_getpos(h));
        EXPECT_EQ(0, ORK_close(h));
    }
    done = true;
    for (std::thread &caller : callers)
        caller.join();
    EXPECT_EQ(0, answered.load()) << "a call on a closed number was served";
    ORK_DeAllocEnv(env);
}

// The file's section is entered once however many of the file's handles a
// thread comes through, and given up only when the last of them leaves.
TEST_F(ConcurrencyTest, FileSectionHeldUntilTheLastHandleLeaves) {
    ORK_ENV env = ORK_AllocEnv();
    orx::Handle &a = *FindHandle(Open(env));
    orx::Handle &b = *FindHandle(Open(env));
    ASSERT_EQ(a.fcb, b.fcb);
    EnterFile(a);
    EnterFile(b);
    LeaveFile(a);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        EnterFile(a);
        entered = true;
        LeaveFile(a);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load()) << "the section was let go while b was still inside";
    EXPECT_EQ(platform::CurrentThreadId(), b.fileLockOwner.load());
    LeaveFile(b);
    other.join();
    EXPECT_TRUE(entered.load());
    ORK_DeAllocEnv(env);
}

} // namespace
} // namespace orx::test
