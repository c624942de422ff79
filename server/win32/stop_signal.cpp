#include "../stop_signal.h"

#include <string>
#include <windows.h>

namespace orx::server {

namespace {

std::function<void()> onStop;
LONG stopped = 0;

void StopOnce() {
    if (InterlockedExchange(&stopped, 1) == 0)
        onStop();
}

BOOL WINAPI StopHandler(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    StopOnce();
    return TRUE;
}

DWORD WINAPI WaitForStopEvent(LPVOID event) {
    WaitForSingleObject(static_cast<HANDLE>(event), INFINITE);
    StopOnce();
    return 0;
}

} // namespace

void WatchStopSignal(std::function<void()> stop) {
    onStop = std::move(stop);
    SetConsoleCtrlHandler(StopHandler, TRUE);
    // A program without a console to share (a test, a script) stops the
    // server by setting the event named after its process id.
    const std::string name = "orxiosvr-stop-" + std::to_string(GetCurrentProcessId());
    if (HANDLE event = CreateEventA(nullptr, TRUE, FALSE, name.c_str()))
        CloseHandle(CreateThread(nullptr, 0, WaitForStopEvent, event, 0, nullptr));
}

} // namespace orx::server
