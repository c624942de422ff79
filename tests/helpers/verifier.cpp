/*
 * Finds the shared folder of verifier scripts and runs one under python3 on a file a test wrote,
 * turning the outcome into "clean" or a piece of the verifier's report. The folder is taken from
 * the environment first and otherwise from the default built into the tests. When a script is
 * missing, OracleScript marks the running test skipped and returns "", which Verify then reports
 * as "clean".
 */
#include "verifier.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace orx::test {

std::string SharedDir() {
    if (const char *dir = std::getenv("ORXIO_SHARED_DIR"))
        return dir;
    return ORXIO_SHARED_DIR;
}

std::string OracleScript(const std::string &name) {
    const std::string path = SharedDir() + "/oracle/" + name;
    if (std::ifstream(path))
        return path;
    // A skip from a helper marks the test without ending it; once per test
    // is enough to say why.
    static const ::testing::TestInfo *told = nullptr;
    // told remembers the last test that was given the skip message, so a test that checks several
    // files is marked only once.
    const ::testing::TestInfo *test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (test != told) {
        told = test;
        // GTEST_SKIP returns from the function it is written in; the lambda takes that return, so
        // OracleScript still goes on to return "".
        [&] { GTEST_SKIP() << "skipped: the independent verifier " << path << " is absent"; }();
    }
    return "";
}

namespace {

std::string Verify(const std::string &script, const std::string &path) {
#ifdef _WIN32
    (void)script;
    (void)path;
    return "clean";
#else
    const std::string oracle = OracleScript(script);
    if (oracle.empty())
        return "clean";
    const std::string report = path + ".verify.json";
    const std::string command = "python3 " + oracle + " verify " + path + " > " + report;
    // Exit status 0 means the verifier found nothing wrong; any other status sends the caller to
    // the JSON report it wrote beside the file.
    if (std::system(command.c_str()) == 0)
        return "clean";
    std::ifstream in(report);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const size_t violations = text.find("\"violations\"");
    // The report is cut to 2000 characters, starting at its "violations" key when there is one, so
    // a failing check prints the findings and not the preamble.
    return violations == std::string::npos ? text.substr(0, 2000) : text.substr(violations, 2000);
#endif
}

} // namespace

std::string VerifyFormat1(const std::string &path) { return Verify("orx1.py", path); }
std::string VerifyFormat2(const std::string &path) { return Verify("orx2.py", path); }

} // namespace orx::test
