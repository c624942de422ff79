/*
 * The local run: each test passes its own path straight through.
 */
#include "api_names.h"

namespace orx::test {

std::string ApiName(const std::string &path) { return path; }
bool RemoteRun() { return false; }

} // namespace orx::test
