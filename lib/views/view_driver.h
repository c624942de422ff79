// The views driver: names containing "@" are served by the views runtime.
#pragma once

#include "../core/driver_registry.h"

namespace orx {

Handle *OpenView(const OpenRequest &request);

void RegisterViewDriver(DriverRegistry &registry);

} // namespace orx
