/*
 * Installs, removes, starts, stops and queries the orxiosvr Windows service through the service
 * control manager. Each control call opens the manager and the service through a ServiceHandle
 * that closes both when the call returns. Installing registers a quoted command line ending in
 * -SERVICE, optionally an event log source, and the service description.
 */
#include "../service_control.h"

#include "platform/registry.h"

#include <windows.h>

namespace orx::service {

namespace {

// The service's own registry key; InstallServer writes the Description value beneath it.
const char *const kServiceKey = "System\\CurrentControlSet\\Services\\ORXIOSVR";
const char *const kEventSourceKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\orxiosvr";

// The service manager and the service, closed when it goes.
class ServiceHandle {
  public:
    // The manager is always opened with full access; access applies only to the service, which
    // stays null when either open fails.
    explicit ServiceHandle(DWORD access) {
        manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (manager_)
            service_ = OpenServiceA(manager_, kServiceName, access);
    }
    // The service closes before the manager it came from.
    ~ServiceHandle() {
        if (service_)
            CloseServiceHandle(service_);
        if (manager_)
            CloseServiceHandle(manager_);
    }
    ServiceHandle(const ServiceHandle &) = delete;
    ServiceHandle &operator=(const ServiceHandle &) = delete;
    SC_HANDLE get() const { return service_; }

  private:
    SC_HANDLE manager_ = nullptr;
    SC_HANDLE service_ = nullptr;
};

// The event source: the program holds its message table, errors, warnings
// and information (7) in one category.
void RegisterOurEventSource(const std::string &program) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kEventSourceKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    const DWORD categories = 1, types = 7;
    // The length counts the terminating NUL.
    RegSetValueExA(key, "EventMessageFile", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(program.c_str()),
                   DWORD(program.size() + 1));
    RegSetValueExA(key, "CategoryCount", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&categories), sizeof categories);
    RegSetValueExA(key, "TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&types), sizeof types);
    RegCloseKey(key);
}

} // namespace

std::string ProgramPath() {
    char path[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A return of MAX_PATH means the path was cut, so an empty text is returned rather than a
    // partial path.
    return std::string(path, length < MAX_PATH ? length : 0);
}

std::string ServerBeside() {
    const std::string self = ProgramPath();
    // With no separator, npos + 1 wraps to 0 and only the file name remains; C:\tools\orxio.exe
    // gives C:\tools\orxiosvr.exe.
    return self.substr(0, self.find_last_of("\\/") + 1) + "orxiosvr.exe";
}

bool InstallServer(const std::string &program, bool withEventSource) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    // The event source is written before the service is created and stays even when creation
    // fails.
    if (withEventSource)
        RegisterOurEventSource(program);
    // Quoting keeps a program path with spaces as one argument.
    const std::string command = "\"" + program + "\" -SERVICE";
    SC_HANDLE service = CreateServiceA(manager, kServiceName, kDisplayName, SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                       command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    if (service) {
        const std::string description = std::string(kServiceKey) + "\\Description";
        platform::WriteRegistryText(platform::RegistryRoot::LocalMachine, description.c_str(), kDescription);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return service != nullptr;
}

bool UninstallServer() {
    const ServiceHandle service(SERVICE_ALL_ACCESS);
    return service.get() && DeleteService(service.get());
}

bool ServerInstalled() {
    const ServiceHandle service(SERVICE_QUERY_STATUS);
    return service.get() != nullptr;
}

bool StartServer() {
    const ServiceHandle service(SERVICE_ALL_ACCESS);
    return service.get() && StartServiceA(service.get(), 0, nullptr);
}

bool StopServer() {
    const ServiceHandle service(SERVICE_ALL_ACCESS);
    SERVICE_STATUS status{};
    return service.get() && ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
}

bool QueryServer(State *state) {
    const ServiceHandle service(SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    if (!service.get() || !QueryServiceStatus(service.get(), &status))
        return false;
    switch (status.dwCurrentState) {
    case SERVICE_STOPPED:
    case SERVICE_START_PENDING:
    case SERVICE_STOP_PENDING:
    case SERVICE_RUNNING:
    case SERVICE_PAUSED:
        *state = static_cast<State>(status.dwCurrentState);
        break;
    default:
        *state = State::Unknown;
    }
    // True only says the query worked; *state may still be Unknown, and it is left untouched on
    // false.
    return true;
}

} // namespace orx::service
