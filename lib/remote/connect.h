// The remote driver: names beginning "[rmt:" are served by an I/O server.
#pragma once

#include "../core/driver_registry.h"

namespace orx {

// Claims remote names for detection, serves their handles, and gives core
// its way to the server for the calls that act on a whole environment.
void RegisterRemoteDriver(DriverRegistry &registry);

} // namespace orx
