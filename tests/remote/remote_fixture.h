// A real orxiosvr started for each test on a free port, a format-1 file of
// numbered records in its folder, and the remote names that reach them.
#pragma once

#include "helpers/server_process.h"
#include "helpers/temp_dir.h"

#include "format1/face.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace orx::test {

class RemoteServer : public ::testing::Test {
  protected:
    void SetUp() override { StartServer(); }

    void StartServer() {
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{}, dir_.File("settings.reg"));
        ASSERT_TRUE(server_->Listening());
    }

    std::string RemoteName(const std::string &path) const { return server_->RemoteName(path); }

    // A file of records K0000001.. with "data n" after the key; options2
    // 0x08 makes every read take the header lock (read in bulk, never whole).
    std::string MakeFile(const std::string &name, int records, uint8_t options2 = 0) {
        f1::FilePlan plan;
        plan.maxDataLength = 60;
        plan.primaryKeyLength = 8;
        plan.moreOptions2 = options2;
        plan.segments.push_back({0, 0xFF, 0, 8});
        const std::string path = dir_.File(name);
        EXPECT_EQ("", f1::CreateFormat1File(path, plan));
        const ORK_HANDLE h = ORK_open(path.c_str());
        for (int n = 1; n <= records; ++n) {
            const std::string key = NumberedKey(n), data = "data " + std::to_string(n);
            EXPECT_EQ(0, ORK_insert(h, data.data(), int32_t(data.size()), key.data(), 8));
        }
        ORK_close(h);
        return path;
    }

    TempDir dir_;
    std::unique_ptr<ServerProcess> server_;
};

} // namespace orx::test
