// What the library's composition needs of the format-1 engine.
#pragma once

#include "core/driver_registry.h"

namespace orx {

// Serves files that begin "[Orxkey]" or "[Divudi]".
void RegisterFormat1Driver(DriverRegistry &registry);

} // namespace orx
