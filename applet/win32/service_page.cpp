// The NT Service page: installs and removes the service the server runs as.
#include "pages.h"
#include "resource.h"
#include "service_control.h"

namespace orx::applet {
namespace {

void ShowState(HWND page, bool installed, int status) {
    EnableWindow(GetDlgItem(page, IDC_INSTALL), !installed);
    EnableWindow(GetDlgItem(page, IDC_UNINSTALL), installed);
    SetDlgItemTextA(page, IDC_STATUS, status ? ResourceText(status).c_str() : "");
}

void ShowOpening(HWND page) {
    if (!platform::RegistryKeyExists(platform::RegistryRoot::LocalMachine,
                                     "System\\CurrentControlSet\\Services\\ORXIOSVR")) {
        ShowState(page, false, 0);
        return;
    }
    service::State state = service::State::Unknown;
    const bool running = service::QueryServer(&state) && state == service::State::Running;
    ShowState(page, true, running ? IDS_RUNNING : IDS_INSTALLED);
}

// The service runs the program of "InstallPath"; the page does not register
// the event source (the server's own install does).
void Install(HWND page) {
    if (service::InstallServer(security::ReadInstallPath(Keys()), false))
        ShowState(page, true, IDS_INSTALLED);
    else
        ShowState(page, false, IDS_INSTALL_FAILED);
}

// Only a stopped service is removed.
void Uninstall(HWND page) {
    service::State state = service::State::Unknown;
    if (!service::QueryServer(&state))
        ShowState(page, false, IDS_UNINSTALL_FAILED);
    else if (state != service::State::Stopped)
        ShowState(page, true, IDS_STILL_RUNNING);
    else if (service::UninstallServer())
        ShowState(page, false, IDS_UNINSTALLED);
    else
        ShowState(page, false, IDS_UNINSTALL_FAILED);
}

} // namespace

INT_PTR CALLBACK ServicePage(HWND page, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        ShowOpening(page);
        return TRUE;
    }
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDC_INSTALL)
            Install(page);
        else if (LOWORD(wParam) == IDC_UNINSTALL)
            Uninstall(page);
    }
    return FALSE;
}

} // namespace orx::applet
