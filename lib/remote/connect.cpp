#include "connect.h"

#include "../core/errors.h"

namespace orx {

int32_t ConnectToServer(Environment &, const char *, size_t *) {
    // No transport is built into this library yet: every server is out of
    // reach.
    return kErrNetwork;
}

} // namespace orx
