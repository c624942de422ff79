// orxiosvr with its status window: a listener thread serves while the
// modeless dialog "DlgServer" shows "The Server is Running" until its
// Shutdown button is pressed (or the server stops on its own, or the stop
// event of the process is set). Failures to start are shown in message boxes.
#include "../run_modes.h"

#include "../message_box.h"
#include "../server_core.h"
#include "../stop_signal.h"
#include "server_resources.h"

#include <windows.h>

namespace orx::server {

namespace {

ServerCore *core = nullptr;
HWND dialog = nullptr;
uint16_t windowPort = 0;

// The listener thread. Its failures are shown here, as the person who
// started the program is looking for them.
DWORD WINAPI Serve(LPVOID) {
    const StartFailure failure = core->Start(windowPort);
    if (failure == StartFailure::Version) {
        ShowMessage(kVersionMessage, "Orvalle IO Server Error", MessageKind::Error);
        return 1;
    }
    if (failure == StartFailure::Socket) {
        ShowMessage(SocketMessage(windowPort), "Orvalle IO Server Error", MessageKind::Error);
        return 1;
    }
    core->Serve();
    // The listening socket is gone: the window goes with it.
    if (HWND window = dialog)
        PostMessageA(window, WM_CLOSE, 0, 0);
    return 0;
}

// The program's icon as the window's small and large icon.
void SetIcons(HWND window) {
    const HINSTANCE program = GetModuleHandleA(nullptr);
    const auto small = static_cast<HICON>(LoadImageA(program, MAKEINTRESOURCEA(IDI_SERVER), IMAGE_ICON,
                                                     GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    const HICON large = LoadIconA(program, MAKEINTRESOURCEA(IDI_SERVER));
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large));
}

INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        SetIcons(window);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_SHUTDOWN)
            DestroyWindow(window);
        return TRUE;
    case WM_CLOSE:
        DestroyWindow(window);
        return TRUE;
    case WM_DESTROY:
        PostQuitMessage(2);
        return TRUE;
    default:
        return FALSE;
    }
}

// Waits until the listener listens; false when its thread ended first.
bool AwaitListening(HANDLE thread) {
    while (!core->Listening()) {
        if (WaitForSingleObject(thread, 10) == WAIT_OBJECT_0)
            return core->Listening();
    }
    return true;
}

int StartFailed(int code) {
    ShowMessage("Unable to start Orvalle IO Server", "Orvalle Server", MessageKind::Warning);
    return code;
}

} // namespace

int RunWindowed(const Options &options, const security::SecurityKeys &keys) {
    core = new ServerCore(options, keys);
    WatchStopSignal([] { core->Stop(); });
    windowPort = core->ChosenPort();
    const HANDLE thread = CreateThread(nullptr, 0, Serve, nullptr, 0, nullptr);
    if (!thread)
        return StartFailed(-1);
    if (!AwaitListening(thread)) {
        DWORD code = DWORD(-1);
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
        return StartFailed(int(code));
    }
    dialog = CreateDialogA(GetModuleHandleA(nullptr), "DlgServer", nullptr, DialogProc);
    if (!dialog) {
        core->Stop();
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return StartFailed(-1);
    }
    ShowWindow(dialog, SW_SHOWNORMAL);
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        if (!IsDialogMessageA(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    dialog = nullptr;
    core->Stop();
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return 0;
}

} // namespace orx::server
