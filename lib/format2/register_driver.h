// What the library's composition needs of the format-2 engine.
#pragma once

#include "core/driver_registry.h"

namespace orx {

// Recognises files that begin "[Orxky2]".
void RegisterFormat2Driver(DriverRegistry &registry);

} // namespace orx
