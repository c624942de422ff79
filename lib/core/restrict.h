// Restricted reads: field conditions stored on a handle and tested on each
// record a read returns.
#pragma once

#include "core.h"

namespace orx {

// The fifty restriction slots of a handle.
struct Restrictions {
    int32_t highestSlot = -1; // highest slot number in use; never goes down
};

} // namespace orx
