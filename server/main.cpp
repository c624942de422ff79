// orxiosvr: serves keyed files to remote clients over the VIZER protocol,
// one thread per connection, every operation done by this process's own
// copy of the library. It runs in the foreground until it is stopped: a stop
// signal ends every connection, releases what the clients left open and
// exits with 0.
#include "connections.h"
#include "options.h"
#include "server_settings.h"
#include "stop_signal.h"

#include "platform/registry.h"
#include "platform/sockets.h"
#include "grants.h"
#include "security.h"
#include "wire/wire.h"

#include <orxio/orxio.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace {

using namespace orx;

bool LibraryVersionMatches() {
    const ORK_ENV env = ORK_AllocEnv();
    const auto version = static_cast<int32_t>(ORGetEnvMode(env, ORK_ENV_VERSION));
    ORK_DeAllocEnv(env);
    return wire::VersionKey(version) == wire::VersionKey(wire::kLibraryVersion);
}

} // namespace

int main(int argc, char **argv) {
    const security::SecurityKeys keys;
    security::PrepareSecuritySettings(keys);
    const server::Options options = server::ParseOptions(argc, argv);
    if (options.action == server::Action::Help) {
        std::fputs(server::kUsage, stdout);
        return 0;
    }
    if (options.action != server::Action::Serve) {
        std::fprintf(stderr, "orxiosvr: the service is not available in this build; run orxiosvr in the foreground\n");
        return 2;
    }
    if (!LibraryVersionMatches()) {
        std::fprintf(stderr, "Vizer and server version different\n");
        return 1;
    }
    const server::ServerSettings stored = server::ReadServerSettings(keys);
    server::ConnectionSettings settings;
    settings.receiveTimeoutSeconds = options.receiveTimeoutSeconds ? options.receiveTimeoutSeconds
                                                                   : stored.receiveTimeoutSeconds;
    settings.largestFrame = stored.largestFrame;
    settings.grants = keys;
    settings.dataRoots = server::DataRoots(stored.dataRoots);
    settings.enforceGrants = stored.enforceGrants;
    settings.logging = options.logging || stored.logging;

    static server::Connections connections;
    static std::atomic<platform::Socket> listening{platform::kNoSocket};
    static std::atomic<bool> stopping{false};
    static std::string wakeAddress = stored.bind.empty() ? "127.0.0.1" : stored.bind;
    static std::atomic<uint16_t> wakePort{0};
    server::WatchStopSignal([] {
        stopping = true;
        // The accept below returns: on POSIX for the shutdown, on Windows
        // (where a listening socket cannot be shut down) for a connection.
        platform::ShutdownSocket(listening.load());
        platform::CloseSocket(platform::ConnectTcp(wakeAddress, wakePort.load()));
    });

    uint16_t port = options.port ? options.port : server::PortNumber(security::ReadPortSetting(keys));
    if (port == 0)
        port = server::kDefaultPort;
    uint16_t bound = 0;
    const platform::Socket listener =
        platform::StartSockets() ? platform::ListenTcp(port, 5, &bound, stored.bind) : platform::kNoSocket;
    if (listener == platform::kNoSocket) {
        std::fprintf(stderr, "Unable to open socket %d. Another process may be using it.\n", int(port));
        return 1;
    }
    listening = listener;
    wakePort = bound;
    std::printf("orxiosvr: listening on port %u\n", unsigned(bound));
    std::fflush(stdout);
    std::fprintf(stderr, "orxiosvr: listening on port %u%s%s\n", unsigned(bound), stored.bind.empty() ? "" : " of ",
                 stored.bind.c_str());
    while (!stopping) {
        const platform::Socket client = platform::AcceptTcp(listener);
        if (client == platform::kNoSocket)
            break;
        if (stopping) {
            platform::CloseSocket(client);
            break;
        }
        connections.Serve(client, settings);
    }
    connections.CloseAll();
    platform::CloseSocket(listener);
    std::fprintf(stderr, "orxiosvr: stopped\n");
    return stopping ? 0 : 1;
}
