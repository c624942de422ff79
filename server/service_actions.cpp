// The service options of the command line: install and uninstall always exit
// 0 (a second install included), start, stop and query exit 1 when done and
// -1 with a message when the service control refused.
#include "run_modes.h"

#include "message_box.h"
#include "service_control.h"

namespace orx::server {

namespace {

int Refused(const char *text) {
    ShowMessage(text, "Orxiosvr error", MessageKind::Error);
    return -1;
}

} // namespace

int RunServiceAction(Action action) {
    switch (action) {
    case Action::Install:
        if (!service::InstallServer(service::ProgramPath(), true)) {
#ifndef _WIN32
            // Silent on Windows, as its service manager's users expect; an
            // administrator on Linux is told where the unit would go.
            ShowMessage("orxiosvr: " + service::UnitPath() + " exists already or cannot be written", "",
                        MessageKind::Warning);
#endif
        }
        return 0;
    case Action::Uninstall:
        service::UninstallServer();
        return 0;
    case Action::StartService:
        return service::StartServer() ? 1 : Refused("Can not start service");
    case Action::StopService:
        return service::StopServer() ? 1 : Refused("Can not stop service");
    case Action::QueryService: {
        service::State state = service::State::Unknown;
        if (!service::QueryServer(&state))
            return Refused("Can not query service");
        ShowMessage(service::StateText(state), "Orxiosvr service status", MessageKind::Information);
        return 1;
    }
    default:
        return 2;
    }
}

} // namespace orx::server
