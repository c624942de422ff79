// Dropping an alternate key of a format-2 file, and a password set through
// the API on one: both change the file in one commit, so a write that fails
// anywhere in it leaves the file as it was, and another open of the file
// sees the change whole.
#include "helpers/fault_io.h"
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "core/core.h"
#include "core/errors.h"
#include "format2/face.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace orx::test {
namespace {

constexpr int kRecords = 400;

// Key 0 over an 8-byte key area; keys 1..3 over the first, second and third
// four data bytes.
f2::FilePlan FourKeys() {
    f2::FilePlan plan;
    plan.maxDataLength = 100;
    plan.primaryKeyLength = 8;
    plan.keys.push_back({0, {{0xFFFF, 0, 8}}});
    for (int i = 0; i < 3; ++i)
        plan.keys.push_back({0, {{0, 4 * i, 4}}});
    return plan;
}

std::string Data(int n) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d%04d%04d plain record text %d", n * 37 % kRecords, n * 91 % kRecords,
                  kRecords - n, n);
    return text;
}

ORK_HANDLE Open(ORK_ENV env, const std::string &path, const char *password = nullptr) {
    int32_t error = 0;
    const int32_t length = password ? static_cast<int32_t>(std::strlen(password)) : 0;
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), password, length, 0, &error);
    EXPECT_GT(h, 0) << "error " << error;
    return h;
}

// Made, filled and open.
ORK_HANDLE MakeFilled(const std::string &path, ORK_ENV env) {
    EXPECT_EQ("", f2::CreateFormat2File(path, FourKeys()));
    ORK_HANDLE h = Open(env, path);
    for (int n = 0; n < kRecords; ++n) {
        char key[16];
        std::snprintf(key, sizeof key, "K%07d", n);
        const std::string data = Data(n);
        EXPECT_EQ(0, ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), key, 8)) << ORK_geterrno(h);
    }
    return h;
}

// Every record in the order of API key number `key`, or the error.
std::vector<std::string> Order(ORK_HANDLE h, int key) {
    std::vector<std::string> records;
    char buffer[128];
    // Found or not, the empty value makes the first entry current.
    if (ORK_seek(h, "", 0, key) < 0 && ORK_geterrno(h) == kErrKeyNumber)
        return {"error 6"};
    for (int32_t n, mode = ORK_READ_SAME; (n = ORK_read(h, buffer, sizeof buffer, mode)) >= 0; mode = ORK_READ_NEXT)
        records.emplace_back(buffer, static_cast<size_t>(n));
    return records;
}

std::vector<std::string> CheckProblems(ORK_HANDLE h) {
    std::vector<std::string> problems;
    EXPECT_EQ(0, f2::CheckFormat2File(h, problems));
    return problems;
}

int32_t DropKey(ORK_HANDLE h, int32_t key) {
    Handle &handle = *FindHandle(h);
    try {
        return handle.driver->DropKey(handle, key);
    } catch (const RaisedError &raised) {
        return -raised.number;
    }
}

TEST(Format2DropKey, TheKeyGoesAndLaterKeysMoveDownForEveryOpener) {
    TempDir dir;
    const std::string path = dir.File("drop.dat");
    ORK_ENV env = ORK_AllocEnv(), other = ORK_AllocEnv();
    ORK_HANDLE h = MakeFilled(path, env);
    // Another environment has the file open from before the drop: it meets
    // the new keys at its next call, as another process would.
    ORK_HANDLE elsewhere = Open(other, path);
    std::vector<std::vector<std::string>> before;
    for (int key = 1; key <= 4; ++key)
        before.push_back(Order(h, key));

    for (int32_t bad : {0, 4, -1, 254})
        EXPECT_EQ(-kErrKeyNumber, DropKey(h, bad)) << bad;
    ASSERT_EQ(0, DropKey(h, 1));
    EXPECT_EQ(before[2], Order(h, 2)) << "the old third key is now the second";
    EXPECT_EQ(before[3], Order(h, 3));
    EXPECT_EQ(std::vector<std::string>{"error 6"}, Order(h, 4));
    EXPECT_EQ(before[2], Order(elsewhere, 2));
    EXPECT_EQ(std::vector<std::string>{"error 6"}, Order(elsewhere, 4));
    EXPECT_EQ(0, ORK_insert(elsewhere, "0500050005000 late", 18, "LATE", 4)) << ORK_geterrno(elsewhere);
    EXPECT_EQ(kRecords + 1, static_cast<int>(Order(elsewhere, 1).size()));
    EXPECT_EQ(kRecords + 1, static_cast<int>(Order(h, 1).size()));
    EXPECT_EQ(kRecords + 1, static_cast<int>(Order(h, 3).size()));
    EXPECT_EQ(std::vector<std::string>{}, CheckProblems(h));
    ORK_DeAllocEnv(other);
    ORK_DeAllocEnv(env);
    EXPECT_EQ("clean", VerifyFormat2(path));

    env = ORK_AllocEnv();
    h = Open(env, path);
    EXPECT_EQ(kRecords + 1, static_cast<int>(Order(h, 2).size()));
    const std::vector<std::string> last = Order(h, 3);
    ASSERT_EQ(0, DropKey(h, 1));
    EXPECT_EQ(last, Order(h, 2));
    EXPECT_EQ(-kErrKeyNumber, DropKey(h, 2));
    EXPECT_EQ(std::vector<std::string>{}, CheckProblems(h));
    ORK_DeAllocEnv(env);
    EXPECT_EQ("clean", VerifyFormat2(path));

    // A key without a tree has nothing to drop.
    ASSERT_EQ("", f2::CreateFormat2File(path, FourKeys()));
    env = ORK_AllocEnv();
    h = Open(env, path);
    EXPECT_EQ(-kErrInvalidKey, DropKey(h, 1));
    ORK_DeAllocEnv(env);
}

// Every write of the drop's commit fails in turn: the drop reports the
// error and the file keeps all its keys, for this opener and a new one.
TEST(Format2DropKey, AFailedWriteKeepsEveryKey) {
    TempDir dir;
    const std::string path = dir.File("drop.dat");
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = MakeFilled(path, env);
    const std::vector<std::string> third = Order(h, 3), fourth = Order(h, 4);
    for (WriteFault fault : {WriteFault::Fail, WriteFault::Short}) {
        for (int n = 1;; ++n) {
            int32_t result;
            bool fired;
            {
                FaultyWrites faulty(fault, n);
                result = DropKey(h, 2);
                fired = faulty.fired();
            }
            if (!fired) {
                ASSERT_EQ(0, result);
                EXPECT_GT(n, 3) << "blocks, maps and the header each take a write";
                EXPECT_EQ(fourth, Order(h, 3));
                break;
            }
            ASSERT_LT(result, 0) << "write " << n;
            EXPECT_EQ(third, Order(h, 3)) << "write " << n;
            EXPECT_EQ(fourth, Order(h, 4)) << "write " << n;
            ORK_ENV fresh = ORK_AllocEnv();
            ORK_HANDLE again = Open(fresh, path);
            EXPECT_EQ(fourth, Order(again, 4)) << "write " << n;
            EXPECT_EQ(std::vector<std::string>{}, CheckProblems(again)) << "write " << n;
            ORK_DeAllocEnv(fresh);
        }
        ORK_DeAllocEnv(env);
        EXPECT_EQ("clean", VerifyFormat2(path));
        if (fault == WriteFault::Fail) { // again from four keys
            env = ORK_AllocEnv();
            h = MakeFilled(path, env);
        }
    }
}

std::string FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A password set through the API protects the file: without it the file
// opens for reading only, with it for writing; modes 2 and 3 encipher every
// key node and data block already written, and no plain record is left in
// the file.
TEST(Format2Password, SetThroughTheApiProtectsTheFile) {
    struct Case {
        int32_t mode;
        bool enciphered;
    };
    for (const Case c : {Case{1, false}, Case{3, true}}) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        TempDir dir;
        const std::string path = dir.File("secret.dat");
        ORK_ENV env = ORK_AllocEnv();
        ORK_HANDLE h = MakeFilled(path, env);
        const std::vector<std::string> records = Order(h, 1), alternate = Order(h, 3);
        char password[] = "Secret7";
        ASSERT_EQ(0, ORK_SetPswd(h, password, 7, c.mode)) << ORK_geterrno(h);
        EXPECT_EQ(records, Order(h, 1));
        char again[] = "Other";
        EXPECT_EQ(50, ORK_SetPswd(h, again, 5, c.mode)) << "a password is already set";
        ORK_DeAllocEnv(env);
        EXPECT_EQ(c.enciphered, FileBytes(path).find("plain record text") == std::string::npos);

        env = ORK_AllocEnv();
        h = Open(env, path);
        EXPECT_EQ(records, Order(h, 1));
        EXPECT_EQ(alternate, Order(h, 3));
        EXPECT_EQ(-1, ORK_insert(h, "0001000100010 x", 15, "NEW1", 4));
        EXPECT_EQ(kErrWriteFailed, ORK_geterrno(h)) << "read only without the password";
        ORK_close(h);
        h = Open(env, path, "Secret7");
        EXPECT_EQ(0, ORK_insert(h, "0001000100010 x", 15, "NEW1", 4)) << ORK_geterrno(h);
        EXPECT_EQ(records.size() + 1, Order(h, 1).size());
        EXPECT_EQ(std::vector<std::string>{}, CheckProblems(h));
        ORK_DeAllocEnv(env);
        if (!c.enciphered) { // the verifier cannot read enciphered blocks
            EXPECT_EQ("clean", VerifyFormat2(path));
        }
    }
}

// Every write of the password's commit fails in turn: the call fails and
// the file stays unprotected and plain.
TEST(Format2Password, AFailedWriteLeavesTheFileUnprotected) {
    TempDir dir;
    const std::string path = dir.File("secret.dat");
    ORK_ENV env = ORK_AllocEnv();
    ORK_HANDLE h = MakeFilled(path, env);
    const std::vector<std::string> records = Order(h, 1);
    for (int n = 1;; ++n) {
        char password[] = "Secret7";
        int32_t result;
        bool fired;
        {
            FaultyWrites faulty(WriteFault::Fail, n);
            result = ORK_SetPswd(h, password, 7, 2);
            fired = faulty.fired();
        }
        if (!fired) {
            ASSERT_EQ(0, result);
            break;
        }
        ASSERT_EQ(-1, result) << "write " << n;
        const int32_t failure = ORK_geterrno(h);
        EXPECT_EQ(records, Order(h, 1)) << "write " << n;
        ORK_ENV fresh = ORK_AllocEnv();
        int32_t error = 0;
        ORK_HANDLE plain = ORK_OpenExt(fresh, path.c_str(), nullptr, 0, 0, &error);
        if (plain < 0) {
            // The commit landed and a write that zeroes the plain images
            // failed after it: the file is protected, and the call says a
            // write failed instead of reporting success.
            ASSERT_GT(n, 1) << "the first write belongs to the commit";
            EXPECT_EQ(kErrPassword, error);
            EXPECT_EQ(kErrWriteFailed, failure);
            ORK_DeAllocEnv(fresh);
            break;
        }
        EXPECT_EQ(records, Order(plain, 1)) << "write " << n;
        EXPECT_EQ(0, ORK_insert(plain, "000100010001", 12, "PROBE", 5)) << "write " << n << " left it read only";
        EXPECT_EQ(0, ORK_remove(plain, "PROBE", 5));
        ORK_DeAllocEnv(fresh);
    }
    ORK_DeAllocEnv(env);
    env = ORK_AllocEnv();
    int32_t error = 0;
    EXPECT_EQ(-1, ORK_OpenExt(env, path.c_str(), "wrong", 5, 0, &error));
    EXPECT_EQ(kErrPassword, error);
    h = Open(env, path, "Secret7");
    EXPECT_EQ(records, Order(h, 1));
    ORK_DeAllocEnv(env);
}

// An open made before another environment (with a file control block of its
// own, as another process has) set an enciphering password: at its next
// header refresh it reads the enciphered blocks through the new cipher and
// writes enciphered ones, never taking enciphered bytes for records.
TEST(Format2Password, AnEarlierOpenTakesUpTheCipherAnotherSets) {
    struct Filled {
        TempDir dir;
        std::string path = dir.File("secret.dat");
        ORK_ENV env = ORK_AllocEnv();
        ORK_HANDLE h = MakeFilled(path, env);
    } filled;
    const std::string &path = filled.path;
    ORK_ENV env = filled.env;
    ORK_HANDLE h = filled.h;
    const std::vector<std::string> records = Order(h, 1), alternate = Order(h, 3);

    ORK_ENV other = ORK_AllocEnv();
    ORK_HANDLE setter = Open(other, path);
    char password[] = "Secret7";
    ASSERT_EQ(0, ORK_SetPswd(setter, password, 7, 2)) << ORK_geterrno(setter);
    ORK_DeAllocEnv(other);
    ASSERT_EQ(std::string::npos, FileBytes(path).find("plain record text"));

    EXPECT_EQ(records, Order(h, 1));
    EXPECT_EQ(alternate, Order(h, 3));
    ASSERT_EQ(0, ORK_insert(h, "0001000100010 plain record text new", 35, "NEW1", 4)) << ORK_geterrno(h);
    ORK_DeAllocEnv(env);
    EXPECT_EQ(std::string::npos, FileBytes(path).find("plain record text")) << "the new record went out plain";

    env = ORK_AllocEnv();
    h = Open(env, path, "Secret7");
    EXPECT_EQ(records.size() + 1, Order(h, 1).size());
    EXPECT_EQ(std::vector<std::string>{}, CheckProblems(h));
    ORK_DeAllocEnv(env);
}

} // namespace
} // namespace orx::test
