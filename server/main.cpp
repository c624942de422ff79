// orxiosvr: serves keyed files to remote clients over the VIZER protocol,
// one thread per connection, every operation done by this process's own
// copy of the library. It runs in the foreground until it is stopped.
#include "connection.h"
#include "options.h"

#include "platform/registry.h"
#include "platform/sockets.h"
#include "security.h"
#include "wire/wire.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <thread>

namespace {

using namespace orx;

// The "Port" setting, converted as the command line's number is.
uint16_t PortFromSettings(const security::SecurityKeys &keys) {
    char text[32] = {};
    const std::string path = keys.server + "\\Port";
    platform::ReadRegistryValue(keys.root, path.c_str(), text, sizeof text - 1);
    return server::PortNumber(text);
}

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
    uint16_t port = options.port ? options.port : PortFromSettings(keys);
    if (port == 0)
        port = server::kDefaultPort;
    uint16_t bound = 0;
    const platform::Socket listener = platform::StartSockets() ? platform::ListenTcp(port, 5, &bound)
                                                               : platform::kNoSocket;
    if (listener == platform::kNoSocket) {
        std::fprintf(stderr, "Unable to open socket %d. Another process may be using it.\n", int(port));
        return 1;
    }
    std::printf("orxiosvr: listening on port %u\n", unsigned(bound));
    std::fflush(stdout);
    server::ConnectionSettings settings;
    settings.receiveTimeoutSeconds = options.receiveTimeoutSeconds;
    settings.grants = keys;
    for (;;) {
        const platform::Socket client = platform::AcceptTcp(listener);
        if (client == platform::kNoSocket)
            break;
        std::thread(server::ServeConnection, client, settings).detach();
    }
    platform::CloseSocket(listener);
    return 1;
}
