// orxiosvr.exe without a mode option, on a real window system (wine on a
// private Xvfb display): the status window with its texts, icon and
// Shutdown button, and the message boxes of failed starts and service
// options.
#include "helpers/server_process.h"
#include "helpers/wire_client.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace orx::test {
namespace {

// orxiosvr.exe started with the arguments, ended by force if a test leaves it.
class Started {
  public:
    explicit Started(const std::string &arguments) {
        std::string command = "orxiosvr.exe " + arguments;
        STARTUPINFOA start{};
        start.cb = sizeof start;
        CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &process_);
        if (process_.hThread)
            CloseHandle(process_.hThread);
    }
    ~Started() {
        if (process_.hProcess) {
            if (WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0)
                TerminateProcess(process_.hProcess, 99);
            CloseHandle(process_.hProcess);
        }
    }
    DWORD pid() const { return process_.dwProcessId; }
    // Its exit code once it ends within ten seconds, else -99.
    int ExitCode() const {
        DWORD code = 0;
        if (!process_.hProcess || WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0 ||
            !GetExitCodeProcess(process_.hProcess, &code))
            return -99;
        return int(code);
    }

    // A dialog window of this process with the caption, waited for up to
    // twenty seconds. It counts once it shows: a dialog has its caption
    // before its controls are made and their texts set.
    HWND Dialog(const char *caption) const {
        for (int i = 0; i < 2000; ++i) {
            for (HWND window = FindWindowExA(nullptr, nullptr, "#32770", caption); window;
                 window = FindWindowExA(nullptr, window, "#32770", caption)) {
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                if (owner == process_.dwProcessId && IsWindowVisible(window))
                    return window;
            }
            Sleep(10);
        }
        return nullptr;
    }

  private:
    PROCESS_INFORMATION process_{};
};

std::string Text(HWND dialog, int control) {
    char text[512] = {};
    GetDlgItemTextA(dialog, control, text, sizeof text);
    return text;
}

// The text of a message box (its static control) and then OK.
std::string Acknowledge(HWND box) {
    const std::string text = Text(box, 0xFFFF);
    PostMessageA(box, WM_COMMAND, IDOK, 0);
    return text;
}

TEST(ServerWindow, ShowsItsDialogUntilShutdown) {
    const int port = FreePort();
    const Started server("-P:" + std::to_string(port));
    const HWND dialog = server.Dialog("Orvalle IO Server");
    ASSERT_NE(nullptr, dialog);
    // (Its icons are not checked: wine answers WM_GETICON from another
    // process with nothing.)
    EXPECT_EQ("The Server is Running", Text(dialog, 1000));
    EXPECT_EQ("Shutdown", Text(dialog, 2));
    {
        Client client(port);
        ASSERT_TRUE(client.Connected());
        EXPECT_GT(client.AllocEnv(), 0);
    }
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(2, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 2)));
    EXPECT_EQ(0, server.ExitCode());
    EXPECT_FALSE(Client(port).Connected());
}

TEST(ServerWindow, FailuresAreShownInMessageBoxes) {
    ServerProcess holder({}, "window-holder.reg");
    ASSERT_TRUE(holder.Listening());
    const Started second("-P:" + std::to_string(holder.port()));
    const HWND socketBox = second.Dialog("Orvalle IO Server Error");
    ASSERT_NE(nullptr, socketBox);
    EXPECT_EQ("Unable to open socket " + std::to_string(holder.port()) + ". Another process may be using it.",
              Acknowledge(socketBox));
    const HWND startBox = second.Dialog("Orvalle Server");
    ASSERT_NE(nullptr, startBox);
    EXPECT_EQ("Unable to start Orvalle IO Server", Acknowledge(startBox));
    EXPECT_EQ(1, second.ExitCode());

    const Started query("-qsvr");
    const HWND queryBox = query.Dialog("Orxiosvr error");
    ASSERT_NE(nullptr, queryBox);
    EXPECT_EQ("Can not query service", Acknowledge(queryBox));
    EXPECT_EQ(-1, query.ExitCode());
}

} // namespace
} // namespace orx::test
