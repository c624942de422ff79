/*
 * Registers the format-1 opener under its type and maps both file signatures to that type.
 */
#include "register_driver.h"

#include "format1.h"

namespace orx {

void RegisterFormat1Driver(DriverRegistry &registry) {
    registry.AddType(kTypeFormat1, &f1::OpenFormat1);
    registry.AddMagic("[Orxkey]", kTypeFormat1);
    registry.AddMagic("[Divudi]", kTypeFormat1);
}

} // namespace orx
