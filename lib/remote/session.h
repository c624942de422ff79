// An environment's link to its server: connecting with the handshake,
// running one request at a time under the environment's section, and
// letting go at shutdown.
#pragma once

#include "connection.h"

#include "../core/core.h"

#include <cstddef>

namespace orx::remote {

// The environment's connection, null while it has none.
inline Connection *ConnectionOf(Environment &env) ORX_REQUIRES(env.section) {
    return static_cast<Connection *>(env.connection);
}

// Connects env to the server in description ("host;port]path") and shakes
// hands, unless it is connected already. Returns 0 and the position after
// "]", or 43 (the name cannot be split, the server cannot be reached or
// failed the handshake) or 44 (the server's version does not match).
int32_t ConnectToServer(Environment &env, const char *description, size_t *pathStart);

// Releases the server environment and closes the connection.
void Disconnect(Environment &env);

// One request on a handle's environment, its section held from the start
// of the request to the end of reading the reply. Sending raises error 43
// on the handle when the exchange fails.
class ORX_SCOPED_CAPABILITY HandleCall {
  public:
    HandleCall(Handle &h, uint8_t opcode) ORX_ACQUIRE(h.env->section) ORX_NO_THREAD_SAFETY_ANALYSIS;
    ~HandleCall() ORX_RELEASE() ORX_NO_THREAD_SAFETY_ANALYSIS;
    HandleCall(const HandleCall &) = delete;
    HandleCall &operator=(const HandleCall &) = delete;

    wire::FrameWriter &out() { return *out_; }
    wire::FrameReader &Send();
    Connection &connection() { return *connection_; }

  private:
    Handle &h_;
    Connection *connection_ = nullptr;
    wire::FrameWriter *out_ = nullptr;
    wire::FrameReader in_{nullptr, 0};
};

// Runs body as a remote slot: a reply that lies (wire::MalformedFrame)
// raises error 43 on the handle.
template <class Body> int32_t Forwarded(Handle &h, Body &&body) {
    try {
        return body();
    } catch (const wire::MalformedFrame &) {
        RaiseError(h, ORK_ERR_NETWORK);
    }
}

} // namespace orx::remote
