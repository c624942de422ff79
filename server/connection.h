// One client's connection: frames in, replies out, until the peer closes,
// falls silent past the receive timeout or sends a frame that lies.
#pragma once

#include "connection_settings.h"

#include "platform/sockets.h"

#include <cstdint>

namespace orx::server {

// Serves the connection on its own thread's time until the client leaves,
// falls silent or lies; everything the client left open is released. The
// caller closes the socket. `number` names the connection in the log.
void ServeConnection(platform::Socket socket, const ConnectionSettings &settings, uint64_t number);

} // namespace orx::server
