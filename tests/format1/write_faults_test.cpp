// Every modifying operation with a write fault at every write it makes: the
// call fails with an error number, the process goes on, and the file is left
// exactly as it was before the call: it opens, checks and verifies clean,
// holds the same records, and takes the same operation afterwards.
#include "helpers/fault_io.h"
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "format1/check.h"
#include "format1/format1.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <map>

namespace orx::test {
namespace {

std::string Data(int n, int version) {
    char text[80];
    std::snprintf(text, sizeof text, "%c%05dG%03d record text %d", 'U' + version, n, n % 17, version);
    return text;
}

int32_t Insert(ORK_HANDLE h, int n, int version = 0) {
    const std::string data = Data(n, version);
    return ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(n).data(), 8);
}

int32_t Update(ORK_HANDLE h, int n, const std::string &data) {
    return ORK_update(h, data.data(), static_cast<int32_t>(data.size()), NumberedKey(n).data(), 8);
}

std::map<std::string, std::string> ReadAll(ORK_HANDLE h) {
    std::map<std::string, std::string> records;
    char buffer[256];
    ORK_seek(h, "", 0, 1);
    for (int32_t n; (n = ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) >= 0;)
        records[std::string(buffer, 8)] = std::string(buffer + 8, n - 8);
    return records;
}

// One modifying operation on a file of 200 records K0..K199 (even numbers
// only, so inserts have room between them): 0 when it succeeded.
struct Operation {
    const char *name;
    std::function<int32_t(ORK_ENV, ORK_HANDLE)> run;
};

const Operation kOperations[] = {
    {"insert", [](ORK_ENV, ORK_HANDLE h) { return Insert(h, 101); }},
    {"update that grows the record",
     [](ORK_ENV, ORK_HANDLE h) { return Update(h, 100, Data(100, 1) + std::string(25, 'x')); }},
    {"remove", [](ORK_ENV, ORK_HANDLE h) { return ORK_remove(h, NumberedKey(100).data(), 8); }},
    {"dictionary record",
     [](ORK_ENV, ORK_HANDLE h) { return ORK_dict_add(h, 0, "column definitions", 18); }},
    {"transaction of inserts, an update and a remove",
     [](ORK_ENV env, ORK_HANDLE h) {
         if (ORK_BeginTX(env) != 0)
             return -1;
         for (int n = 1; n < 40; n += 2)
             if (Insert(h, n) != 0)
                 return -1;
         if (Update(h, 10, Data(10, 2)) != 0 || ORK_remove(h, NumberedKey(20).data(), 8) != 0)
             return -1;
         return ORK_CommitTX(env) == 0 ? 0 : -1;
     }},
};

class WriteFaults : public ::testing::TestWithParam<const char *> {
  protected:
    void SetUp() override {
        const std::string empty =
            FileContents(std::string(ORXIO_TEST_DATA_DIR) + "/format1/data/" + GetParam() + ".dat");
        path = dir.Write("f.dat", empty);
        Open();
        for (int n = 0; n < 400; n += 2)
            ASSERT_EQ(0, Insert(h, n)) << ORK_geterrno(h);
        before = ReadAll(h);
        ORK_DeAllocEnv(env);
        image = FileContents(path);
    }

    void Open() {
        env = ORK_AllocEnv();
        h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
    }

    // The file's problems by the engine's own check (empty when sound).
    std::vector<std::string> Check() {
        ORK_ENV checkEnv = ORK_AllocEnv();
        ORK_HANDLE number = ORK_OpenExt(checkEnv, path.c_str(), nullptr, 0, 0, nullptr);
        std::vector<std::string> problems{"does not open"};
        if (number > 0)
            problems = f1::CheckFile(static_cast<f1::Format1Handle &>(*FindHandle(number)));
        ORK_DeAllocEnv(checkEnv);
        return problems;
    }

    TempDir dir;
    std::string path, image;
    std::map<std::string, std::string> before;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0;
};

TEST_P(WriteFaults, AFailedOperationLeavesTheFileAsItWas) {
    for (const Operation &operation : kOperations) {
        dir.Write("f.dat", image);
        Open();
        int writes;
        {
            FaultyWrites counter;
            ASSERT_EQ(0, operation.run(env, h)) << operation.name << ": error " << ORK_geterrno(h);
            writes = counter.writes();
        }
        ORK_DeAllocEnv(env);
        ASSERT_GT(writes, 0) << operation.name;

        for (WriteFault fault : {WriteFault::Fail, WriteFault::Short})
            for (int at = 1; at <= writes; ++at) {
                SCOPED_TRACE(std::string(operation.name) + (fault == WriteFault::Fail ? ", failed" : ", short") +
                             " write " + std::to_string(at) + " of " + std::to_string(writes));
                dir.Write("f.dat", image);
                Open();
                {
                    FaultyWrites faulty(fault, at);
                    EXPECT_NE(0, operation.run(env, h));
                    EXPECT_TRUE(faulty.fired());
                }
                const int32_t error = ORK_geterrno(h);
                // 4 and 24 are the numbers of failed slot and appended block writes.
                EXPECT_TRUE(error == 4 || error == 14 || error == 19 || error == 24) << "error " << error;
                EXPECT_EQ(before, ReadAll(h)) << "the handle still sees the records as they were";
                ASSERT_EQ(0, operation.run(env, h)) << "the same operation then works: error " << ORK_geterrno(h);
                ORK_DeAllocEnv(env);
                // The file as it was, then changed by the repeated operation.
                EXPECT_EQ(std::vector<std::string>{}, Check());
                EXPECT_EQ("clean", VerifyFormat1(path));
            }
    }
}

TEST_P(WriteFaults, TheFileAsItWasAfterAFailedInsert) {
    Open();
    {
        FaultyWrites faulty(WriteFault::Short, 2);
        EXPECT_EQ(-1, Insert(h, 101));
    }
    ORK_DeAllocEnv(env);
    const std::string after = FileContents(path);
    ASSERT_EQ(image.size(), after.size()) << "appended bytes are cut off again";
    // Only the change counter (and its check bytes) may differ: other
    // processes must see that the file was touched.
    for (size_t i = 0; i < image.size(); ++i) {
        if (!(i >= 36 && i < 40) && i != 253 && i != 254) {
            ASSERT_EQ(image[i], after[i]) << "byte " << i;
        }
    }
}

// The same on a real file system that fills up, where the machine lets the
// test mount a small one: every insert that returned 0 is there, the file
// verifies, and it takes inserts again once there is room.
TEST_P(WriteFaults, ARealFullDiskLosesNothingWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "mounting a small file system is a Linux test";
#else
    const std::string mount = dir.File("small");
    std::filesystem::create_directory(mount);
    if (std::system(("mount -t tmpfs -o size=64k tmpfs " + mount + " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (it needs root)";
    struct Unmount {
        std::string at;
        ~Unmount() {
            if (std::system(("umount " + at).c_str()) != 0)
                std::fprintf(stderr, "could not unmount %s\n", at.c_str());
        }
    } unmount{mount};
    path = mount + "/full.dat";
    { std::ofstream(path, std::ios::binary) << image; }
    Open();
    int n = 1;
    for (; n < 100000; n += 2)
        if (Insert(h, n) != 0)
            break;
    const int32_t error = ORK_geterrno(h);
    EXPECT_TRUE(error == 4 || error == 19 || error == 24) << "error " << error;
    std::map<std::string, std::string> expected = before;
    for (int k = 1; k < n; k += 2)
        expected[NumberedKey(k)] = Data(k, 0);
    EXPECT_EQ(expected, ReadAll(h));
    ORK_DeAllocEnv(env);
    EXPECT_EQ(std::vector<std::string>{}, Check());
    // Verified as a copy: the verifier writes its report beside the file.
    const std::string copy = dir.File("copy.dat");
    std::filesystem::copy_file(path, copy);
    EXPECT_EQ("clean", VerifyFormat1(copy));

    ASSERT_EQ(0, std::system(("mount -o remount,size=512k " + mount).c_str()));
    Open();
    EXPECT_EQ(0, Insert(h, n)) << "room again: error " << ORK_geterrno(h);
    ORK_DeAllocEnv(env);
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ("clean", VerifyFormat1(copy));
#endif
}

INSTANTIATE_TEST_SUITE_P(Models, WriteFaults, ::testing::Values("empty_slot_data", "empty_block_data"));

} // namespace
} // namespace orx::test
