/*
 * Runs the server in the foreground: it builds the core, ties the stop signal to it, starts it on
 * the chosen port, reports the port, serves until Serve returns and turns the outcome into an exit
 * code.
 */
#include "run_modes.h"

#include "server_core.h"
#include "stop_signal.h"

#include <cstdio>

namespace orx::server {

int RunConsole(const Options &options, const security::SecurityKeys &keys) {
    // Kept for the process's life: the stop signal may come at any time.
    static ServerCore *const core = new ServerCore(options, keys);
    // The lambda captures nothing; it reaches the core through the static pointer.
    WatchStopSignal([] { core->Stop(); });
    const uint16_t port = core->ChosenPort();
    switch (core->Start(port)) {
    case StartFailure::Version:
        std::fprintf(stderr, "%s\n", kVersionMessage);
        return 1;
    case StartFailure::Socket:
        std::fprintf(stderr, "%s\n", SocketMessage(port).c_str());
        return 1;
    case StartFailure::None:
        break;
    }
    std::printf("orxiosvr: listening on port %u\n", unsigned(core->port()));
    std::fflush(stdout);
    const std::string &bind = core->stored().bind;
    std::fprintf(stderr, "orxiosvr: listening on port %u%s%s\n", unsigned(core->port()), bind.empty() ? "" : " of ",
                 bind.c_str());
    core->Serve();
    std::fprintf(stderr, "orxiosvr: stopped\n");
    // Exit code 0 when the core reports it is stopping, 1 otherwise.
    return core->Stopping() ? 0 : 1;
}

} // namespace orx::server
