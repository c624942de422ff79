// orxiocpl service: the server's service through the same service control as
// orxiosvr's -i, -u and -qsvr.
#include "commands.h"

#include "grants.h"
#include "service_control.h"

#include <cstdio>

namespace orx::applet {

namespace {

// The server program: the "InstallPath" setting, else the orxiosvr beside
// this program.
std::string ServerProgram(const security::SecurityKeys &keys) {
    const std::string installed = security::ReadInstallPath(keys);
    // An empty InstallPath setting falls back to the program beside this one.
    return installed.empty() ? service::ServerBeside() : installed;
}

} // namespace

// Exactly one word is accepted; no words or extra words give exit code 2.
int ServiceCommand(const security::SecurityKeys &keys, const Arguments &arguments) {
    if (arguments.size() != 1)
        return Complain(2, "service takes one of install, uninstall, status");
    if (arguments[0] == "install") {
        const std::string program = ServerProgram(keys);
        if (!service::InstallServer(program, true))
            return Complain(1, "the service could not be installed (it exists already, or the service manager "
                               "refused)");
        // Names the program the service now runs, which may be the fallback from ServerProgram.
        std::printf("installed the service running %s\n", program.c_str());
        return 0;
    }
    if (arguments[0] == "uninstall") {
        if (!service::UninstallServer())
            return Complain(1, "the service is not installed or could not be removed");
        std::printf("uninstalled the service\n");
        return 0;
    }
    if (arguments[0] == "status") {
        // If the query fails, state is left unread and the command exits with code 1.
        service::State state = service::State::Unknown;
        if (!service::QueryServer(&state))
            return Complain(1, "Can not query service");
        const std::string text = service::StateText(state);
        // A newline is added only when StateText's text does not already end in one, so the output
        // always ends in exactly one.
        std::printf("%s%s", text.c_str(), text.back() == '\n' ? "" : "\n");
        return 0;
    }
    // Reached for a single word other than the three subcommands.
    return Complain(2, "service takes one of install, uninstall, status");
}

} // namespace orx::applet
