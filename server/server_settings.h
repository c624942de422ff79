// The server's own settings beyond the port, read once at start from the
// server's settings key. Each is off or at the usual value when it is
// missing, so that a server without them behaves as clients expect:
//   "DataRoots"     folders separated by ";" that files may be served from
//   "EnforceGrants" "1": a client identifies first (opcode 66) and files are
//                   opened read-only unless its grant allows writing
//   "Bind"          the address to listen on instead of every address
//   "MaxFrameBytes" the largest request payload taken (16 MiB)
//   "ReceiveTimeout" seconds a connection may stay silent (60)
//   "Logging"       "1": one line per request on standard error
//   "LogFile"       "1": keep the log file at its usual place
#pragma once

#include "security.h"

#include <cstdint>
#include <string>

namespace orx::server {

struct ServerSettings {
    std::string dataRoots;
    bool enforceGrants = false;
    std::string bind;
    uint32_t largestFrame = 16u << 20;
    int receiveTimeoutSeconds = 60;
    bool logging = false;
    bool logFile = false;
};

ServerSettings ReadServerSettings(const security::SecurityKeys &keys);

} // namespace orx::server
