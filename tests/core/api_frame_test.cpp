// The entry frame of every exported keyed-file function: bad handle numbers,
// stub slots, write checks and bad arguments.
#include "helpers/fake_driver.h"
#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <functional>
#include <gtest/gtest.h>

namespace orx::test {
namespace {

// A named call of one exported function, applied to any handle.
struct EntryPoint {
    const char *name;
    std::function<int32_t(ORK_HANDLE)> call;
};

// The buffer is static so the capture-less lambdas can use it; each call passes arguments that are
// usable apart from the handle.
std::vector<EntryPoint> EveryEntryPoint() {
    static char buffer[64];
    return {
        {"ORK_close", [](ORK_HANDLE h) { return ORK_close(h); }},
        {"ORK_ExtReadDirect", [](ORK_HANDLE h) { return ORK_ExtReadDirect(h, buffer, sizeof buffer, 1, 0, 0); }},
        {"ORK_read", [](ORK_HANDLE h) { return ORK_read(h, buffer, sizeof buffer, 2); }},
        {"ORK_seek", [](ORK_HANDLE h) { return ORK_seek(h, "k", 1, 1); }},
        {"ORK_ExtWrite", [](ORK_HANDLE h) { return ORK_ExtWrite(h, "r", 1, "k", 1, 3, 0); }},
        {"ORK_write", [](ORK_HANDLE h) { return ORK_write(h, "r", 1, "k", 1); }},
        {"ORK_insert", [](ORK_HANDLE h) { return ORK_insert(h, "r", 1, "k", 1); }},
        {"ORK_update", [](ORK_HANDLE h) { return ORK_update(h, "r", 1, "k", 1); }},
        {"ORK_remove", [](ORK_HANDLE h) { return ORK_remove(h, "k", 1); }},
        {"ORK_setpos", [](ORK_HANDLE h) { return ORK_setpos(h, 512); }},
        {"ORK_getpos", [](ORK_HANDLE h) { return ORK_getpos(h); }},
        {"ORK_GetKey", [](ORK_HANDLE h) { return ORK_GetKey(h, buffer, sizeof buffer, 1); }},
        {"ORK_dict", [](ORK_HANDLE h) { return ORK_dict(h, 1, buffer, sizeof buffer); }},
        {"ORK_dict_add", [](ORK_HANDLE h) { return ORK_dict_add(h, 1, "x", 1); }},
        {"ORK_keyadjust", [](ORK_HANDLE h) { return ORK_keyadjust(h, buffer, 1, 0); }},
        {"ORK_UnlockRecord", [](ORK_HANDLE h) { return ORK_UnlockRecord(h, 0); }},
        {"ORK_RawReadMode", [](ORK_HANDLE h) { return ORK_RawReadMode(h, 1); }},
        {"ORK_SetPswd", [](ORK_HANDLE h) {
             char password[] = "secret";
             return ORK_SetPswd(h, password, 6, 1);
         }},
    };
}

// Every entry point must answer -1 for each bad number: zero, negatives, small and large numbers,
// a closed handle and an environment.
TEST(EntryFrame, RefusesNumbersThatNameNoHandle) {
    FakeFormat1Driver fake;
    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE closed = ORK_OpenExt(env, dir.Write("f.dat", FileWithMagic("[Orxkey]")).c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(closed, 0);
    ASSERT_EQ(0, ORK_close(closed));
    const ORK_HANDLE bad[] = {0, -1, 1, 0x7FFFFFFF, closed, env /* an environment is not a handle */};
    for (const EntryPoint &entry : EveryEntryPoint())
        for (ORK_HANDLE h : bad)
            EXPECT_EQ(-1, entry.call(h)) << entry.name << " with " << h;
    // Refusals happen before any driver work, so no commit or header lock is counted.
    EXPECT_EQ(0, Counters().commits + Counters().headerLocks);
    ORK_DeAllocEnv(env);
}

// Slots the fake driver leaves as stubs fail with error 5 and its text, while served slots keep
// working.
TEST(EntryFrame, StubSlotsAnswerErrorFive) {
    FakeFormat1Driver fake;
    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, dir.Write("f.dat", FileWithMagic("[Orxkey]")).c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    char buffer[16];
    EXPECT_EQ(-1, ORK_seek(h, "k", 1, 1));
    EXPECT_EQ(5, ORK_geterrno(h));
    EXPECT_STREQ("Bad file type -- Not a KEYED file", ORK_strerr(h));
    EXPECT_EQ(-1, ORK_remove(h, "k", 1));
    EXPECT_EQ(5, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_read(h, buffer, sizeof buffer, 2));
    EXPECT_EQ(5, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_RawReadMode(h, 1));
    EXPECT_EQ(5, ORK_geterrno(h));
    // Served slots still work after a refusal.
    EXPECT_EQ(0, ORK_write(h, "r", 1, "k", 1));
    ORK_DeAllocEnv(env);
}

// A read-only open gives 35 on write and remove. The read-only mode bit set on an open handle
// gives 19 on insert, and the dead bit gives 2 even for ORK_getpos.
TEST(EntryFrame, WriteChecks) {
    FakeFormat1Driver fake;
    TempDir dir;
    std::string path = dir.Write("f.dat", FileWithMagic("[Orxkey]"));
    ORK_ENV env = ORK_AllocEnv();

    ORK_HANDLE readOnlyOpen = ORK_OpenExt(env, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, nullptr);
    ASSERT_GT(readOnlyOpen, 0);
    EXPECT_EQ(-1, ORK_write(readOnlyOpen, "r", 1, "k", 1));
    EXPECT_EQ(35, ORK_geterrno(readOnlyOpen));
    EXPECT_EQ(-1, ORK_remove(readOnlyOpen, "k", 1));
    EXPECT_EQ(35, ORK_geterrno(readOnlyOpen));

    ORK_HANDLE passwordReadOnly = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(passwordReadOnly, 0);
    // FindHandle reaches the handle's state, so mode bits can be set that no open call here sets.
    FindHandle(passwordReadOnly)->mode |= kModeReadOnly;
    EXPECT_EQ(-1, ORK_insert(passwordReadOnly, "r", 1, "k", 1));
    EXPECT_EQ(19, ORK_geterrno(passwordReadOnly));

    FindHandle(passwordReadOnly)->mode |= kModeDead;
    EXPECT_EQ(-1, ORK_getpos(passwordReadOnly));
    EXPECT_EQ(2, ORK_geterrno(passwordReadOnly));
    ORK_DeAllocEnv(env);
}

// Null buffers with a nonzero length, an over-long password and a null password are refused with
// an error return.
TEST(EntryFrame, BadArgumentsGiveErrorsNotCrashes) {
    FakeFormat1Driver fake;
    TempDir dir;
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = ORK_OpenExt(env, dir.Write("f.dat", FileWithMagic("[Orxkey]")).c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    EXPECT_EQ(-1, ORK_write(h, nullptr, 10, "k", 1));
    EXPECT_EQ(7, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_seek(h, nullptr, 4, 1));
    EXPECT_EQ(7, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_dict(h, 1, nullptr, 100));
    EXPECT_EQ(7, ORK_geterrno(h));
    char password[] = "toolongpassword";
    EXPECT_EQ(-1, ORK_SetPswd(h, password, 15, 1));
    EXPECT_EQ(7, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_SetPswd(h, nullptr, 3, 1));
    // A negative length is no bytes at all: the fake driver's dictionary
    // gets an empty record rather than a wild copy.
    EXPECT_EQ(0, ORK_dict_add(h, 7, "abc", -5));
    // The dictionary record for slot 7 exists but is empty.
    EXPECT_TRUE(FakeBlockOf(h).dictionary.at(7).empty());
    ORK_DeAllocEnv(env);
}

} // namespace
} // namespace orx::test
