// Tests of views against the test runtime (test_runtime.cpp): each test
// copies the runtime into folders of its own, points an environment at them
// and reads what the runtime was sent from its log.
#pragma once

#include "helpers/temp_dir.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orx::test {

void SetVariable(const char *name, const std::string &value);

class ViewsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A folder inside the test's directory holding a copy of the runtime
    // (the partial one lacks an entry point); returns the folder.
    std::string RuntimeFolder(const std::string &name, bool partial = false);
    // The lines the runtime logged since the last call.
    std::vector<std::string> TakeLog();
    // Opens name in env_; the error slot's number goes to *error.
    ORK_HANDLE Open(const std::string &name, int32_t *error = nullptr);

    TempDir dir_;
    ORK_ENV env_ = 0;
    size_t logRead_ = 0;
};

} // namespace orx::test
