// A handle the catalog opened for a moment, closed when it goes out of scope.
#pragma once

#include <orxio/orxio.h>

namespace orx::catalog {

struct ClosedAtEnd {
    ORK_HANDLE h;
    ~ClosedAtEnd() {
        if (h > 0)
            ORK_close(h);
    }
};

} // namespace orx::catalog
