// The name a test hands the API for a file it made: the path itself, or, in
// the remote run of the same tests, the remote name of that path on an I/O
// server the run started. One suite, two ways: the results must agree but
// for the cases the remote run skips with its reason.
#pragma once

#include <string>

namespace orx::test {

std::string ApiName(const std::string &path);

// True in the remote run.
bool RemoteRun();

} // namespace orx::test
