/*
 * Runs the shared serving core. The constructor lays the command-line options over the stored
 * settings, Start checks the library version and opens the listener, and Serve accepts on that
 * socket. Stop, called from another thread, sets the flag and wakes the blocked accept. Serve
 * accepts only after a successful Start.
 */
#include "server_core.h"

#include "log_file.h"

#include "wire/wire.h"
#include "grants.h"

#include <orxio/orxio.h>

#include <cstdio>

namespace orx::server {

namespace {

// The env is allocated only to query the library's version, then freed; versions are compared by
// their VersionKey, not exactly.
bool LibraryVersionMatches() {
    const ORK_ENV env = ORK_AllocEnv();
    const auto version = static_cast<int32_t>(ORGetEnvMode(env, ORK_ENV_VERSION));
    ORK_DeAllocEnv(env);
    return wire::VersionKey(version) == wire::VersionKey(wire::kLibraryVersion);
}

} // namespace

// Port 0 prints as the default, e.g. 0 gives "Unable to open socket 20222."
std::string SocketMessage(uint16_t port) {
    char text[96];
    std::snprintf(text, sizeof text, "Unable to open socket %d. Another process may be using it.",
                  int(port ? port : kDefaultPort));
    return text;
}

// A nonzero command-line timeout wins over the setting, and logging is on if either asks for it.
ServerCore::ServerCore(const Options &options, const security::SecurityKeys &keys)
    : options_(options), keys_(keys), stored_(ReadServerSettings(keys)) {
    settings_.receiveTimeoutSeconds =
        options.receiveTimeoutSeconds ? options.receiveTimeoutSeconds : stored_.receiveTimeoutSeconds;
    settings_.largestFrame = stored_.largestFrame;
    settings_.grants = keys;
    settings_.dataRoots = DataRoots(stored_.dataRoots);
    settings_.enforceGrants = stored_.enforceGrants;
    settings_.logging = options.logging || stored_.logging;
}

// A missing or non-numeric Port setting parses to 0, which Start turns into the default.
uint16_t ServerCore::ChosenPort() const {
    return options_.port ? options_.port : PortNumber(security::ReadPortSetting(keys_));
}

StartFailure ServerCore::Start(uint16_t port) {
    if (!LibraryVersionMatches())
        return StartFailure::Version;
    if (port == 0)
        port = kDefaultPort;
    // If the socket layer cannot start, no listen is tried; bound_ gets the port that Stop later
    // connects to.
    const platform::Socket listener =
        platform::StartSockets() ? platform::ListenTcp(port, 5, &bound_, stored_.bind) : platform::kNoSocket;
    if (listener == platform::kNoSocket) {
        LogLine(SocketMessage(port));
        return StartFailure::Socket;
    }
    // Set only after success, so Listening and Stop see kNoSocket until the socket listens.
    listening_ = listener;
    LogLine("Server started on port " + std::to_string(bound_) + ", listening socket " +
            std::to_string(static_cast<long long>(listener)));
    return StartFailure::None;
}

void ServerCore::Serve() {
    const platform::Socket listener = listening_.load();
    while (!stopping_ && listener != platform::kNoSocket) {
        const platform::Socket client = platform::AcceptTcp(listener);
        if (client == platform::kNoSocket)
            break;
        // A connection accepted once stopping is closed unserved, since it may be Stop's own
        // wake-up connection.
        if (stopping_) {
            platform::CloseSocket(client);
            break;
        }
        connections_.Serve(client, settings_);
    }
    connections_.CloseAll();
    listening_ = platform::kNoSocket;
    platform::CloseSocket(listener);
}

void ServerCore::Stop() {
    // The exchange makes every call after the first return at once.
    if (stopping_.exchange(true))
        return;
    // The accept returns: on POSIX for the shutdown, on Windows (where a
    // listening socket cannot be shut down) for a connection of our own.
    const platform::Socket listener = listening_.load();
    if (listener == platform::kNoSocket)
        return;
    platform::ShutdownSocket(listener);
    // Connects to the bound address, or to loopback when none is set, and closes at once, only to
    // make the accept return.
    platform::CloseSocket(platform::ConnectTcp(stored_.bind.empty() ? "127.0.0.1" : stored_.bind, bound_));
}

} // namespace orx::server
