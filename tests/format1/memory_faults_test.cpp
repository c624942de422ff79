// Memory that runs out inside a modifying call, at every allocation it
// makes: the call returns -1 with error 8 and gives back exactly what it
// took (the header lock, the file's section), so another environment can
// write at once and another thread is not blocked; the file stays sound and
// takes the same call afterwards.
#include "helpers/failing_new.h"
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "format1/check.h"
#include "format1/format1.h"

#include <orxio/orxio.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace orx::test {
namespace {

// Data starts with the number and its group mod 17; for n 101 it reads "U00101G016 record text".
int32_t Insert(ORK_HANDLE h, int n, const char *text = "record text") {
    char data[64];
    const int length = std::snprintf(data, sizeof data, "U%05dG%03d %s", n, n % 17, text);
    return ORK_insert(h, data, length, NumberedKey(n).data(), 8);
}

struct Operation {
    const char *name;
    std::function<int32_t(ORK_ENV, ORK_HANDLE)> run;
};

// Update and remove name keys 10 and 20, which SetUp inserted. Insert and commit use odd keys,
// which are absent. Commit rolls back and returns -1 if any insert fails, so a fault at any point
// shows as a failure.
const Operation kOperations[] = {
    {"insert", [](ORK_ENV, ORK_HANDLE h) { return Insert(h, 101); }},
    {"update", [](ORK_ENV, ORK_HANDLE h) { return ORK_update(h, "U00010G010 longer text now", 26, NumberedKey(10).data(), 8); }},
    {"remove", [](ORK_ENV, ORK_HANDLE h) { return ORK_remove(h, NumberedKey(20).data(), 8); }},
    {"commit",
     [](ORK_ENV env, ORK_HANDLE h) {
         ORK_BeginTX(env);
         for (int n = 1; n < 7; n += 2)
             if (Insert(h, n) != 0) {
                 ORK_RollbackTX(env);
                 return -1;
             }
         return ORK_CommitTX(env) == 0 ? 0 : -1;
     }},
};

class MemoryFaults : public ::testing::TestWithParam<const char *> {
  protected:
    // Builds one base image of 100 even-numbered records, written out by freeing the environment.
    // Every attempt starts again from this image.
    void SetUp() override {
        const std::string empty = FileContents(std::string(ORXIO_TEST_DATA_DIR) + "/format1/data/" + GetParam() + ".dat");
        path = dir.Write("m.dat", empty);
        ORK_ENV env = ORK_AllocEnv();
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
        for (int n = 0; n < 200; n += 2)
            ASSERT_EQ(0, Insert(h, n));
        ORK_DeAllocEnv(env);
        image = FileContents(path);
    }

    TempDir dir;
    std::string path, image;
};

TEST_P(MemoryFaults, ACallWithoutMemoryGivesBackWhatItTook) {
    for (const Operation &operation : kOperations) {
        dir.Write("m.dat", image);
        ORK_ENV env = ORK_AllocEnv();
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
        ASSERT_GT(h, 0);
        // Armed with 0, the run must succeed. The number of allocations it made bounds the loop
        // below.
        ArmFailingNew(0);
        ASSERT_EQ(0, operation.run(env, h)) << operation.name;
        const long allocations = DisarmFailingNew();
        ORK_DeAllocEnv(env);

        // Fails each allocation in turn, on a fresh copy of the base image.
        for (long at = 1; at <= allocations; ++at) {
            SCOPED_TRACE(std::string(operation.name) + ", allocation " + std::to_string(at) + " of " +
                         std::to_string(allocations));
            dir.Write("m.dat", image);
            env = ORK_AllocEnv();
            h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, nullptr);
            ASSERT_GT(h, 0);
            ArmFailingNew(at);
            const int32_t result = operation.run(env, h);
            DisarmFailingNew();
            // Some fault points still let the call succeed, so only a refused call is held to
            // error 8.
            if (result != 0) {
                EXPECT_EQ(8, ORK_geterrno(h));
            }

            // Another environment writes at once: the header lock was given up.
            ORK_ENV other = ORK_AllocEnv();
            ORK_HANDLE second = ORK_OpenExt(other, path.c_str(), nullptr, 0, 0, nullptr);
            ASSERT_GT(second, 0);
            EXPECT_EQ(0, Insert(second, 151)) << "error " << ORK_geterrno(second);
            ORK_DeAllocEnv(other);
            // Another thread of the same environment is not kept out.
            auto fromThread = std::async(std::launch::async, [&] { return Insert(h, 153); });
            ASSERT_EQ(std::future_status::ready, fromThread.wait_for(std::chrono::seconds(20)))
                << "the file's section was left held";
            EXPECT_EQ(0, fromThread.get()) << "error " << ORK_geterrno(h);
            // The engine's consistency walk must report no problems.
            EXPECT_EQ(std::vector<std::string>{}, f1::CheckFile(static_cast<f1::Format1Handle &>(*FindHandle(h))));
            ORK_DeAllocEnv(env);
        }
        // The verifier sees the file as the last attempt left it.
        EXPECT_EQ("clean", VerifyFormat1(path)) << operation.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, MemoryFaults, ::testing::Values("empty_slot_data", "empty_block_data"));

} // namespace
} // namespace orx::test
