// What every connection of one server shares: the limits of its frames and
// silences, where grants are looked up, and the opt-in restrictions.
#pragma once

#include "data_roots.h"
#include "security.h"

#include <cstdint>

namespace orx::server {

struct ConnectionSettings {
    int receiveTimeoutSeconds = 60;
    uint32_t largestFrame = 16u << 20; // payload bytes
    security::SecurityKeys grants;
    DataRoots dataRoots;        // none: every name is served
    bool enforceGrants = false; // identify first; write only with a grant that allows it
    bool logging = false;       // one line per request
};

} // namespace orx::server
