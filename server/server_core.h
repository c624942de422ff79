// The serving core every way of running orxiosvr shares (console, window,
// Windows service, Linux daemon): the version check, the listening socket on
// the chosen port, the accept loop and the stop that ends it and every
// connection. Start writes its outcome to the log file; the caller decides
// how a failure is shown.
#pragma once

#include "connections.h"
#include "options.h"
#include "server_settings.h"

#include "platform/sockets.h"
#include "security.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace orx::server {

enum class StartFailure { None, Version, Socket };

class ServerCore {
  public:
    ServerCore(const Options &options, const security::SecurityKeys &keys);
    ServerCore(const ServerCore &) = delete;
    ServerCore &operator=(const ServerCore &) = delete;

    // The port from the options, else the "Port" setting, else the default.
    uint16_t ChosenPort() const;
    // Checks the library version and listens on port (0: the default); the
    // start or a failure to listen goes to the log file.
    StartFailure Start(uint16_t port);
    // The port listened on (after a successful Start).
    uint16_t port() const { return bound_; }
    bool Listening() const { return listening_.load() != platform::kNoSocket; }
    platform::Socket socket() const { return listening_.load(); }
    // Accepts connections until Stop, then ends every connection.
    void Serve();
    // From any thread, any number of times: wakes the accept loop.
    void Stop();
    bool Stopping() const { return stopping_.load(); }
    const ServerSettings &stored() const { return stored_; }

  private:
    Options options_;
    security::SecurityKeys keys_;
    ServerSettings stored_;
    ConnectionSettings settings_;
    Connections connections_;
    std::atomic<platform::Socket> listening_{platform::kNoSocket};
    std::atomic<bool> stopping_{false};
    uint16_t bound_ = 0;
};

// The messages of the two start-up failures, as the window shows them; port
// 0 stands for the default port, as for Start.
constexpr const char *kVersionMessage = "Vizer and server version different";
std::string SocketMessage(uint16_t port);

} // namespace orx::server
