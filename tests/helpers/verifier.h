// The independent verifier of format-1 files, run on a file the tests wrote.
#pragma once

#include <string>

namespace orx::test {

// "clean", or the verifier's report of what is wrong. Where the verifier
// cannot run (the Windows build under wine has no Python), "clean": the
// native build checks the same files.
std::string VerifyFormat1(const std::string &path);

} // namespace orx::test
