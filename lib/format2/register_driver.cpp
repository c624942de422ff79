/*
 * Makes format-2 files openable and recognisable by their opening magic text.
 */
#include "register_driver.h"

#include "format2.h"

namespace orx {

void RegisterFormat2Driver(DriverRegistry &registry) {
    registry.AddType(kTypeFormat2, &f2::OpenFormat2);
    registry.AddMagic("[Orxky2]", kTypeFormat2);
}

} // namespace orx
