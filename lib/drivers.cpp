// The library composed from its drivers: the one place that names them all.
// A new driver lives in its own folder and is registered here; core looks it
// up by type number, magic bytes or name.
#include "core/driver_registry.h"
#include "format1/register_driver.h"
#include "format2/register_driver.h"
#include "indexed/indexed.h"
#include "remote/connect.h"
#include "views/view_driver.h"

namespace orx {

void RegisterDrivers(DriverRegistry &registry) {
    RegisterFormat1Driver(registry);
    RegisterIndexedDriver(registry);

    RegisterFormat2Driver(registry);

    // Remote names are claimed before view names: a remote path may hold "@".
    RegisterRemoteDriver(registry);
    RegisterViewDriver(registry);
}

} // namespace orx
