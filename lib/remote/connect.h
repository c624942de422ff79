// The remote driver: names beginning "[rmt:" are served by an I/O server.
#pragma once

#include "../core/driver_registry.h"

#include <cstddef>

namespace orx {

// Connects env to the server named by description ("host;port]path"), shaking
// hands when it has no connection yet. Returns 0 and the position after "]"
// in *pathStart, or the error number (43 network, 44 version).
int32_t ConnectToServer(Environment &env, const char *description, size_t *pathStart);

// Claims remote names for detection and gives the environment modes their
// way to a server.
void RegisterRemoteDriver(DriverRegistry &registry);

} // namespace orx
