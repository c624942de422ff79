// Views: names with "@" are served by the external views runtime.
#include "../core/errors.h"
#include "../core/open.h"

namespace orx {

Handle *OpenView(const OpenRequest &) {
    // The runtime is not bound in this build: it counts as not found.
    RaiseOpenError(kErrCantOpen);
}

} // namespace orx
