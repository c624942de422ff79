// The indexed-file driver: fixed-length records numbered from 0 in files that
// begin "[Orxind]" or "[Lemind]". What the rest of the library uses of it.
#pragma once

#include "core/driver_registry.h"

namespace orx {

// Declares the indexed type with its open routine and the magic texts that
// detection recognises its files by.
void RegisterIndexedDriver(DriverRegistry &registry);

} // namespace orx
