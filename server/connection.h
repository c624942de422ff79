// One client's connection: frames in, replies out, until the peer closes,
// falls silent past the receive timeout or sends a frame that lies.
#pragma once

#include "platform/sockets.h"
#include "security.h"

#include <cstdint>

namespace orx::server {

struct ConnectionSettings {
    int receiveTimeoutSeconds = 60;
    uint32_t largestFrame = 16u << 20; // payload bytes
    security::SecurityKeys grants;
};

// Serves the connection on its own thread's time and closes it; everything
// the client left open is released.
void ServeConnection(platform::Socket socket, const ConnectionSettings &settings);

} // namespace orx::server
