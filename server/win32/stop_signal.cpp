#include "../stop_signal.h"

#include <windows.h>

namespace orx::server {

namespace {

std::function<void()> onStop;

BOOL WINAPI StopHandler(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    static LONG stopped = 0;
    if (InterlockedExchange(&stopped, 1) == 0)
        onStop();
    return TRUE;
}

} // namespace

void WatchStopSignal(std::function<void()> stop) {
    onStop = std::move(stop);
    SetConsoleCtrlHandler(StopHandler, TRUE);
}

} // namespace orx::server
