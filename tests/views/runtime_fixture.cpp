/*
 * Prepares and cleans up each views test around one environment. SetUp unbinds any runtime an
 * earlier test left bound, points the test runtime's log at a file in the test's own directory,
 * clears its failure and record-count settings and allocates the environment. TearDown frees it,
 * unbinds again and clears the failure setting, so that no runtime or failure mode carries into
 * the next test.
 */
#include "runtime_fixture.h"

#include "views/runtime_binding.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace orx::test {

void SetVariable(const char *name, const std::string &value) {
#ifdef _WIN32
    _putenv_s(name, value.c_str());
#else
    setenv(name, value.c_str(), 1);
#endif
}

void ViewsTest::SetUp() {
    UnbindRuntime();
    SetVariable("ORX_VIEWS_TEST_LOG", dir_.File("log"));
    // The runtime reads an empty value and an unset variable alike as "", and it never asks
    // Failing for "", so this turns every failure mode off.
    SetVariable("ORX_VIEWS_TEST_FAIL", "");
    SetVariable("ORX_VIEWS_TEST_RECORDS", "");
    env_ = ORK_AllocEnv();
    ASSERT_NE(env_, 0);
}

void ViewsTest::TearDown() {
    ORK_DeAllocEnv(env_);
    UnbindRuntime();
    SetVariable("ORX_VIEWS_TEST_FAIL", "");
}

std::string ViewsTest::RuntimeFolder(const std::string &name, bool partial) {
    const std::string folder = dir_.File(name);
    std::filesystem::create_directories(folder);
    const std::string image = FileContents(partial ? ORX_TEST_PARTIAL_RUNTIME : ORX_TEST_RUNTIME);
    EXPECT_FALSE(image.empty());
    dir_.Write(name + "/" + RuntimeFileName(), image);
    return folder;
}

std::vector<std::string> ViewsTest::TakeLog() {
    const std::string text = FileContents(dir_.File("log"));
    std::vector<std::string> lines;
    // Only the bytes appended since the previous call are split into lines; for example, with 40
    // bytes read before and 65 in the file now, the last 25 are parsed. The min keeps substr from
    // throwing if logRead_ is past the file's end.
    std::istringstream in(text.substr(std::min(logRead_, text.size())));
    logRead_ = text.size();
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

ORK_HANDLE ViewsTest::Open(const std::string &name, int32_t *error) {
    int32_t slot = 0;
    const ORK_HANDLE h = ORK_OpenExt(env_, name.c_str(), nullptr, 0, 0, &slot);
    if (error)
        *error = slot;
    return h;
}

} // namespace orx::test
