#include "view_driver.h"

#include "../core/errors.h"

#include <cstring>

namespace orx {
namespace {

// A view name is not a local file: no descriptor is opened for it.
bool RouteViewName(Environment &, const char *name, bool, Detection &result) {
    if (!std::strchr(name, '@'))
        return false;
    result.resolvedName = CanonicalName(name);
    result.type = kTypeView;
    return true;
}

} // namespace

Handle *OpenView(const OpenRequest &) {
    // The runtime is not bound in this build: it counts as not found.
    RaiseOpenError(kErrCantOpen);
}

void RegisterViewDriver(DriverRegistry &registry) {
    registry.AddType(kTypeView, &OpenView);
    registry.AddNameRoute(&RouteViewName);
}

} // namespace orx
