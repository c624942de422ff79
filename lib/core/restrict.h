// Restricted reads: field conditions stored on a handle and tested on each
// record a read returns.
#pragma once

#include "core.h"

namespace orx {

// The fifty restriction slots of a handle.
struct Restrictions {
    int32_t highestSlot = -1; // highest slot number in use; never goes down
};

// The restricted read that the keyed and indexed drivers share as their
// RestrictedRead slot: reads forward through the handle's own Read slot until
// a record passes the handle's conditions or passes the limit key.
int32_t GenericRestrictedRead(Handle &h, const RestrictedReadArgs &args);

} // namespace orx
