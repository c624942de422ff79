// orxiosvr under the service control manager: the service main starts the
// server on a thread of its own and reports running once it listens, or
// stopped with the service-specific exit code when it cannot; the control
// handler reports every state asked for. Diagnostics go to the debugger
// output as lines beginning " [MY_SERVICE]".
#include "../run_modes.h"

#include "../log_file.h"
#include "../server_core.h"
#include "../server_events.h"
#include "service_control.h"

#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orx::server {

namespace {

ServerCore *core = nullptr;
SERVICE_STATUS_HANDLE statusHandle = nullptr;
SERVICE_STATUS status{};
HANDLE servingThread = nullptr;
HANDLE listeningEvent = nullptr;
uint16_t servicePort = 0;

// One line of at most 1023 characters to the debugger; a format of 1000
// characters or more is not output at all.
void DebugLine(const char *format, ...) {
    if (std::strlen(format) >= 1000)
        return;
    char line[1024];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    OutputDebugStringA(line);
}

void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD specificCode = 0) {
    // 0x30: the own-process and shared-process bits together, the type
    // services of this kind have always reported (the interactive bit
    // would be 0x100, which newer systems refuse).
    status.dwServiceType = SERVICE_WIN32;
    status.dwCurrentState = state;
    status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_PAUSE_CONTINUE;
    status.dwWin32ExitCode = exitCode;
    status.dwServiceSpecificExitCode = specificCode;
    status.dwCheckPoint = 0;
    status.dwWaitHint = 0;
    if (!SetServiceStatus(statusHandle, &status))
        DebugLine(" [MY_SERVICE] SetServiceStatus error %ld\n", long(GetLastError()));
}

// The listener thread: listens, then accepts until the stop; a failure to
// listen goes to the event log and ends the thread with its event number.
DWORD WINAPI Serve(LPVOID) {
    const StartFailure failure = core->Start(servicePort);
    if (failure == StartFailure::Version) {
        ReportServerEvent(ServerEvent::VersionDifferent);
        return DWORD(ServerEvent::VersionDifferent);
    }
    if (failure == StartFailure::Socket) {
        ReportServerEvent(ServerEvent::SocketInUse);
        return DWORD(ServerEvent::SocketInUse);
    }
    SetEvent(listeningEvent);
    core->Serve();
    return 0;
}

void WINAPI Control(DWORD control) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        // Every connection is ended before the manager hears the service
        // stopped and lets the process go.
        core->Stop();
        WaitForSingleObject(servingThread, 20000);
        Report(SERVICE_STOPPED);
        DebugLine(" [MY_SERVICE] Leaving MyService \n");
        return;
    case SERVICE_CONTROL_PAUSE:
        Report(SERVICE_PAUSED);
        return;
    case SERVICE_CONTROL_CONTINUE:
        Report(SERVICE_RUNNING);
        return;
    case SERVICE_CONTROL_INTERROGATE:
        Report(status.dwCurrentState);
        return;
    default:
        DebugLine(" [MY_SERVICE] Unrecognized opcode %ld\n", long(control));
        Report(status.dwCurrentState);
        return;
    }
}

// The port: the number after the first ":" of the first start argument,
// else the command line's, else the setting's, else the default.
uint16_t PortOfStart(DWORD argc, LPSTR *argv) {
    if (argc > 1 && argv[1]) {
        const char *colon = std::strchr(argv[1], ':');
        if (colon)
            return PortNumber(colon + 1);
    }
    return core->ChosenPort();
}

void WINAPI ServiceMain(DWORD argc, LPSTR *argv) {
    statusHandle = RegisterServiceCtrlHandlerA(service::kServiceName, Control);
    if (!statusHandle) {
        DebugLine(" [MY_SERVICE] RegisterServiceCtrlHandler failed %d/n", int(GetLastError()));
        return;
    }
    Report(SERVICE_START_PENDING);
    servicePort = PortOfStart(argc, argv);
    listeningEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    servingThread = listeningEvent ? CreateThread(nullptr, 0, Serve, nullptr, 0, nullptr) : nullptr;
    const HANDLE waits[] = {listeningEvent, servingThread};
    if (servingThread && WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_OBJECT_0) {
        Report(SERVICE_RUNNING);
        return;
    }
    DWORD code = 1;
    if (servingThread && !GetExitCodeThread(servingThread, &code))
        code = 1;
    Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR, code);
}

} // namespace

int RunAsService(const Options &options, const security::SecurityKeys &keys) {
    LogLine("Server is running in Service mode");
    core = new ServerCore(options, keys);
    SERVICE_TABLE_ENTRYA services[] = {{const_cast<char *>(service::kServiceName), ServiceMain}, {nullptr, nullptr}};
    if (!StartServiceCtrlDispatcherA(services))
        DebugLine(" [MY_SERVICE] StartServiceCtrlDispatcher error = %d\n", int(GetLastError()));
    return 1;
}

} // namespace orx::server
