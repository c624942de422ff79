// Starting the helper programs that sit beside the test programs, the same
// way on both builds.
#pragma once

#include <cstdio>
#include <string>

#ifdef _WIN32
#define popen _popen
#define pclose _pclose
#endif

namespace orx::test {

// The command that runs a program of the test programs' folder.
inline std::string HelperCommand(const std::string &program) {
#ifdef _WIN32
    return program + ".exe";
#else
    return "./" + program;
#endif
}

} // namespace orx::test
