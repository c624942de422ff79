// The NT Service page: installs and removes the service the server runs as.
#include "pages.h"
#include "resource.h"

namespace orx::applet {
namespace {

constexpr const char *kServiceName = "ORXIOSVR";

void ShowState(HWND page, bool installed, int status) {
    EnableWindow(GetDlgItem(page, IDC_INSTALL), !installed);
    EnableWindow(GetDlgItem(page, IDC_UNINSTALL), installed);
    SetDlgItemTextA(page, IDC_STATUS, status ? ResourceText(status).c_str() : "");
}

// Opens the service with the access asked for; null when it or the manager
// cannot be opened. *manager must be closed by the caller.
SC_HANDLE OpenOurService(SC_HANDLE *manager, DWORD access) {
    *manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    return *manager ? OpenServiceA(*manager, kServiceName, access) : nullptr;
}

bool Running(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
}

void ShowOpening(HWND page) {
    if (!platform::RegistryKeyExists(platform::RegistryRoot::LocalMachine,
                                     "System\\CurrentControlSet\\Services\\ORXIOSVR")) {
        ShowState(page, false, 0);
        return;
    }
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = OpenOurService(&manager, SERVICE_QUERY_STATUS);
    ShowState(page, true, service && Running(service) ? IDS_RUNNING : IDS_INSTALLED);
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
}

void Install(HWND page) {
    char installPath[MAX_PATH + 1] = {};
    const std::string path = Keys().server + "\\InstallPath";
    platform::ReadRegistryValue(Keys().root, path.c_str(), installPath, MAX_PATH);
    const std::string command = std::string("\"") + installPath + "\" -SERVICE";
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = manager ? CreateServiceA(manager, kServiceName, "Orvalle IO Service", SERVICE_ALL_ACCESS,
                                                 SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                                 command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr)
                                : nullptr;
    if (service) {
        SERVICE_DESCRIPTIONA description{const_cast<char *>("Provides access to Orvalle data sources.")};
        ChangeServiceConfig2A(service, SERVICE_CONFIG_DESCRIPTION, &description);
        CloseServiceHandle(service);
        ShowState(page, true, IDS_INSTALLED);
    } else {
        ShowState(page, false, IDS_INSTALL_FAILED);
    }
    if (manager)
        CloseServiceHandle(manager);
}

void Uninstall(HWND page) {
    SC_HANDLE manager = nullptr;
    SC_HANDLE service = OpenOurService(&manager, SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    if (!service) {
        ShowState(page, false, IDS_UNINSTALL_FAILED);
    } else if (!QueryServiceStatus(service, &status) || status.dwCurrentState != SERVICE_STOPPED) {
        ShowState(page, true, IDS_STILL_RUNNING);
    } else if (DeleteService(service)) {
        ShowState(page, false, IDS_UNINSTALLED);
    } else {
        ShowState(page, false, IDS_UNINSTALL_FAILED);
    }
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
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
