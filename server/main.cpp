// orxiosvr: serves keyed files to remote clients over the VIZER protocol,
// one thread per connection, every operation done by this process's own
// copy of the library. The command line chooses how it runs: in the
// foreground (a console, or on Windows the status window), as the Windows
// service or the Linux daemon, or it acts on the installed service.
#include "log_file.h"
#include "message_box.h"
#include "options.h"
#include "run_modes.h"
#include "server_settings.h"

#include "security.h"

#include <cstdio>

int main(int argc, char **argv) {
    using namespace orx;
    const security::SecurityKeys keys;
    security::PrepareSecuritySettings(keys);
    const server::Options options = server::ParseOptions(argc, argv);
    if (options.action == server::Action::Help) {
        std::fputs(server::kUsage, stdout);
        return 0;
    }
    if (options.console)
        server::ShowMessagesOnConsole();
    if (!options.logFile.empty())
        server::EnableLogFile(options.logFile);
    else if (server::ReadServerSettings(keys).logFile)
        server::EnableLogFile(server::DefaultLogPath());
    int code = 0;
    switch (options.action) {
    case server::Action::Install:
    case server::Action::Uninstall:
    case server::Action::StartService:
    case server::Action::StopService:
    case server::Action::QueryService:
        code = server::RunServiceAction(options.action);
        break;
#ifdef _WIN32
    case server::Action::RunAsService:
        code = server::RunAsService(options, keys);
        break;
    case server::Action::Daemon:
        std::fputs("orxiosvr: --daemon is the Linux form; on Windows install the service (-i)\n", stderr);
        code = 2;
        break;
    default:
        code = options.console ? server::RunConsole(options, keys) : server::RunWindowed(options, keys);
        break;
#else
    case server::Action::Daemon:
        code = server::RunDaemon(options, keys);
        break;
    default:
        // systemd runs the server in the foreground: "-SERVICE" is the same.
        code = server::RunConsole(options, keys);
        break;
#endif
    }
    server::CloseLogFile();
    return code;
}
