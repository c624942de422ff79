// The independent verifier of format-1 files, run on a file the tests wrote.
#pragma once

#include <string>

namespace orx::test {

// Where the shared folder with the independent verifiers lies: ../shared
// beside the checkout, or $ORXIO_SHARED_DIR. A bare clone has none.
std::string SharedDir();

// "clean", or the verifier's report of what is wrong. Where the verifier
// cannot run (the Windows build under wine has no Python), "clean": the
// native build checks the same files. Where it is absent, "clean" too, and
// the running test is marked skipped with the reason.
std::string VerifyFormat1(const std::string &path);
// The same with the independent verifier of format-2 files.
std::string VerifyFormat2(const std::string &path);

// The path of a verifier script under the shared folder's oracle/. When the
// script is absent, "" and the running test is marked skipped with the
// reason; the test's other checks still run and still fail it.
std::string OracleScript(const std::string &name);

} // namespace orx::test
