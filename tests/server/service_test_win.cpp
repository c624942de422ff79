// orxiosvr as a Windows service under the system's service manager: install
// writes the service and its event source, start runs it and the port
// answers, stop and uninstall undo it, and a port in use stops the service
// with the service-specific exit code of its event. The service options run
// with "-console" so that their messages come as text, not message boxes.
#include "helpers/server_process.h"
#include "helpers/wire_client.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace orx::test {
namespace {

const char *const kServiceKey = "System\\CurrentControlSet\\Services\\ORXIOSVR";
const char *const kEventSourceKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\orxiosvr";
const char *const kServerKey = "Software\\Fennick Ltd.\\Orvalle ODBC Server";

RunOutcome Service(const std::string &arguments) { return RunServer("-console " + arguments); }

std::string Text(const char *key, const char *name, DWORD type = RRF_RT_REG_SZ) {
    char text[1024] = {};
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, type | RRF_NOEXPAND, nullptr, text, &size) != ERROR_SUCCESS)
        return "(missing)";
    return text;
}

DWORD Number(const char *key, const char *name) {
    DWORD number = 0, size = sizeof number;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_DWORD, nullptr, &number, &size) != ERROR_SUCCESS)
        return 0xFFFFFFFF;
    return number;
}

void SetPortSetting(int port) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_LOCAL_MACHINE, kServerKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                             &key, nullptr));
    const std::string text = std::to_string(port);
    RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()), DWORD(text.size() + 1));
    RegCloseKey(key);
}

// The service's status as the manager reports it; false when it is missing.
bool Status(SERVICE_STATUS *status) {
    SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE service = manager ? OpenServiceA(manager, "ORXIOSVR", SERVICE_QUERY_STATUS) : nullptr;
    const bool known = service && QueryServiceStatus(service, status);
    if (service)
        CloseServiceHandle(service);
    if (manager)
        CloseServiceHandle(manager);
    return known;
}

// Waits up to twenty seconds for the service to reach the state.
bool Reaches(DWORD state, SERVICE_STATUS *status) {
    for (int i = 0; i < 200; ++i) {
        if (Status(status) && status->dwCurrentState == state)
            return true;
        Sleep(100);
    }
    return false;
}

std::string ProgramPath() {
    char path[MAX_PATH] = {};
    GetFullPathNameA("orxiosvr.exe", MAX_PATH, path, nullptr);
    return path;
}

class WindowsService : public ::testing::Test {
  protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    // A service another run left behind is stopped and removed.
    static void Clear() {
        SERVICE_STATUS status{};
        if (Status(&status) && status.dwCurrentState != SERVICE_STOPPED) {
            Service("-stopsvr");
            Reaches(SERVICE_STOPPED, &status);
        }
        Service("-u");
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kServerKey, "Port");
    }
};

TEST_F(WindowsService, InstallStartStopUninstall) {
    const RunOutcome query = Service("-qsvr");
    EXPECT_EQ(-1, query.code);
    EXPECT_EQ("Can not query service\n", query.output);

    EXPECT_EQ(0, Service("-i").code);
    const std::string program = ProgramPath();
    EXPECT_EQ("\"" + program + "\" -SERVICE", Text(kServiceKey, "ImagePath", RRF_RT_ANY));
    EXPECT_EQ("Orvalle IO Service", Text(kServiceKey, "DisplayName"));
    EXPECT_EQ("Provides access to Orvalle data sources.", Text(kServiceKey, "Description"));
    EXPECT_EQ(16u, Number(kServiceKey, "Type"));
    EXPECT_EQ(2u, Number(kServiceKey, "Start"));
    EXPECT_EQ(1u, Number(kServiceKey, "ErrorControl"));
    EXPECT_EQ(program, Text(kEventSourceKey, "EventMessageFile", RRF_RT_REG_EXPAND_SZ));
    EXPECT_EQ(1u, Number(kEventSourceKey, "CategoryCount"));
    EXPECT_EQ(7u, Number(kEventSourceKey, "TypesSupported"));
    EXPECT_EQ(0, Service("-I").code) << "a second install still exits 0";
    const RunOutcome stopped = Service("-qsvr");
    EXPECT_EQ(1, stopped.code);
    EXPECT_EQ("orxiosvr server is stopped\n", stopped.output);

    const int port = FreePort();
    SetPortSetting(port);
    EXPECT_EQ(1, Service("-startsvr").code);
    SERVICE_STATUS status{};
    ASSERT_TRUE(Reaches(SERVICE_RUNNING, &status)) << "state " << status.dwCurrentState;
    EXPECT_EQ(DWORD(SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE), status.dwControlsAccepted);
    const RunOutcome running = Service("-QSVR");
    EXPECT_EQ("orxiosvr server is running\n", running.output);
    {
        Client client(port);
        ASSERT_TRUE(client.Connected());
        EXPECT_GT(client.AllocEnv(), 0);
    }
    EXPECT_EQ(1, Service("-stopsvr").code);
    ASSERT_TRUE(Reaches(SERVICE_STOPPED, &status));
    EXPECT_EQ(DWORD(NO_ERROR), status.dwWin32ExitCode);
    EXPECT_FALSE(Client(port).Connected());
    const RunOutcome again = Service("-stopsvr");
    EXPECT_EQ(-1, again.code);
    EXPECT_EQ("Can not stop service\n", again.output);

    EXPECT_EQ(0, Service("-u").code);
    EXPECT_FALSE(Status(&status));
    EXPECT_EQ("Can not query service\n", Service("-qsvr").output);
    EXPECT_EQ("Can not start service\n", Service("-startsvr").output);
}

TEST_F(WindowsService, APortInUseStopsTheServiceWithItsEvent) {
    ServerProcess holder({}, "service-holder.reg");
    ASSERT_TRUE(holder.Listening());
    SetPortSetting(holder.port());
    ASSERT_EQ(0, Service("-i").code);
    EXPECT_EQ(1, Service("-startsvr").code);
    SERVICE_STATUS status{};
    ASSERT_TRUE(Reaches(SERVICE_STOPPED, &status));
    EXPECT_EQ(DWORD(ERROR_SERVICE_SPECIFIC_ERROR), status.dwWin32ExitCode);
    // The listener ends with the number of the event it reported.
    EXPECT_EQ(0xC0000003u, status.dwServiceSpecificExitCode);
}

} // namespace
} // namespace orx::test
