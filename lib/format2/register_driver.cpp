#include "register_driver.h"

namespace orx {

void RegisterFormat2Driver(DriverRegistry &registry) {
    // Recognised, not served yet: an open answers that the type is unknown.
    registry.AddType(kTypeFormat2, nullptr);
    registry.AddMagic("[Orxky2]", kTypeFormat2);
}

} // namespace orx
