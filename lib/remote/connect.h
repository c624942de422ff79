// Connecting an environment to an I/O server named in a remote file name.
#pragma once

#include "../core/core.h"

#include <cstddef>

namespace orx {

// Connects env to the server named by description ("host;port]path"), shaking
// hands when it has no connection yet. Returns 0 and the position after "]"
// in *pathStart, or the error number (43 network, 44 version).
int32_t ConnectToServer(Environment &env, const char *description, size_t *pathStart);

} // namespace orx
