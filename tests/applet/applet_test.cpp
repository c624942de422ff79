// ORXIOCPL.cpl under a real window system: the control panel's messages, and
// the property sheet driven by messages from a second thread as a user would
// drive it, with the settings read back after each step. Each page is saved
// as a bitmap in applet-screens/ beside the program.
#include "../../applet/win32/resource.h"

#include <windows.h>
#include <commctrl.h>
#include <cpl.h>
#include <prsht.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Applet = LONG(APIENTRY *)(HWND, UINT, LPARAM, LPARAM);

const char *const kServerKey = "Software\\Fennick Ltd.\\Orvalle ODBC Server";
const char *const kSecurityKey = "Software\\Fennick Ltd.\\Orvalle ODBC Server\\Security";

std::string ReadText(const char *key, const char *name) {
    char text[512] = {};
    DWORD size = sizeof text - 1;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, key, name, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return "(missing)";
    return text;
}

void DeleteValue(const char *key, const char *name) { RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, key, name); }

// Waits up to ten seconds for find to give a window.
HWND WaitFor(const std::function<HWND()> &find) {
    for (int i = 0; i < 1000; ++i) {
        if (HWND window = find())
            return window;
        Sleep(10);
    }
    return nullptr;
}

// A window counts once it shows: a dialog has its caption before its
// controls are made and their texts set.
HWND Shown(HWND window) { return window && IsWindowVisible(window) ? window : nullptr; }

HWND SheetWindow() { return Shown(FindWindowA(nullptr, "Orvalle IO Server Settings")); }

// A message box the applet shows: a dialog of that caption other than the sheet.
HWND MessageBoxWindow() { return Shown(FindWindowA("#32770", "Orvalle IO Server")); }

std::string Text(HWND dialog, int control) {
    char text[512] = {};
    GetDlgItemTextA(dialog, control, text, sizeof text);
    return text;
}

void Click(HWND page, int button) {
    SendMessageA(page, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, button)));
}

// Saves the window as the screen shows it, a 24-bit bitmap file.
void SaveScreenshot(HWND window, const std::string &name) {
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(300); // painting happens on the sheet's thread
    RECT r;
    GetWindowRect(window, &r);
    const int width = r.right - r.left, height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    BITMAPINFOHEADER info{sizeof info, width, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint8_t> pixels(static_cast<size_t>(((width * 3 + 3) & ~3) * height));
    GetDIBits(memory, bitmap, 0, static_cast<UINT>(height), pixels.data(), reinterpret_cast<BITMAPINFO *>(&info),
              DIB_RGB_COLORS);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    CreateDirectoryA("applet-screens", nullptr);
    BITMAPFILEHEADER file{0x4D42, DWORD(sizeof(BITMAPFILEHEADER) + sizeof info + pixels.size()), 0, 0,
                          DWORD(sizeof(BITMAPFILEHEADER) + sizeof info)};
    if (FILE *out = std::fopen(("applet-screens/" + name + ".bmp").c_str(), "wb")) {
        std::fwrite(&file, sizeof file, 1, out);
        std::fwrite(&info, sizeof info, 1, out);
        std::fwrite(pixels.data(), 1, pixels.size(), out);
        std::fclose(out);
    }
}

class AppletTest : public ::testing::Test {
  protected:
    void SetUp() override {
        module_ = LoadLibraryA("ORXIOCPL.cpl");
        ASSERT_NE(nullptr, module_);
        applet_ = reinterpret_cast<Applet>(reinterpret_cast<void *>(GetProcAddress(module_, "CPlApplet")));
        ASSERT_NE(nullptr, applet_);
    }
    void TearDown() override {
        for (const char *grant : {"jo/ACME", "*/*"})
            DeleteValue(kSecurityKey, grant);
        for (const char *setting : {"Port", "InstallPath", "WidthColumn0"})
            DeleteValue(kServerKey, setting);
        if (module_)
            FreeLibrary(module_);
    }

    // Opens the sheet at page firstPage on this thread and runs drive on
    // another with the sheet's window; returns when the sheet is closed.
    void WithSheet(const char *firstPage, const std::function<void(HWND)> &drive) {
        std::thread driver([&] {
            HWND sheet = WaitFor(SheetWindow);
            if (!sheet) {
                ADD_FAILURE() << "the property sheet did not open";
                return;
            }
            drive(sheet);
            PostMessageA(sheet, PSM_PRESSBUTTON, PSBTN_OK, 0);
        });
        EXPECT_EQ(1, applet_(nullptr, CPL_STARTWPARMS, 0, reinterpret_cast<LPARAM>(firstPage)));
        driver.join();
    }

    HMODULE module_ = nullptr;
    Applet applet_ = nullptr;
};

TEST_F(AppletTest, AnswersTheControlPanelsMessages) {
    EXPECT_NE(0, applet_(nullptr, CPL_INIT, 0, 0));
    EXPECT_EQ("FALSE", ReadText(kSecurityKey, "SecurityDefault")); // prepared as the server prepares it
    EXPECT_EQ(1, applet_(nullptr, CPL_GETCOUNT, 0, 0));
    CPLINFO old{};
    EXPECT_EQ(1, applet_(nullptr, CPL_INQUIRE, 0, reinterpret_cast<LPARAM>(&old)));
    EXPECT_EQ(0, old.idIcon); // left unfilled
    NEWCPLINFOA info{};
    applet_(nullptr, CPL_NEWINQUIRE, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(244u, info.dwSize);
    EXPECT_NE(nullptr, info.hIcon);
    EXPECT_STREQ("Orvalle IO Server Settings", info.szName);
    EXPECT_STREQ("Configure Orvalle IO Server Settings", info.szInfo);
    EXPECT_EQ(0, applet_(nullptr, CPL_SELECT, 0, 0));
    EXPECT_EQ(0, applet_(nullptr, CPL_STOP, 0, 0));
    EXPECT_EQ(1, applet_(nullptr, 77, 0, 0));
}

TEST_F(AppletTest, ThePagesEditTheServersSettings) {
    applet_(nullptr, CPL_INIT, 0, 0);
    char self[MAX_PATH];
    GetModuleFileNameA(module_, self, sizeof self);
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, kServerKey, "InstallPath", REG_SZ, self, DWORD(std::strlen(self) + 1));

    WithSheet("1", [&](HWND sheet) {
        HWND tabs = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETTABCONTROL, 0, 0));
        EXPECT_EQ(3, TabCtrl_GetItemCount(tabs)); // Port, Permissions, About on this system
        HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        ASSERT_NE(nullptr, GetDlgItem(page, IDC_GRANTS)); // "1" opened the second page
        HWND list = GetDlgItem(page, IDC_GRANTS);

        // Add: a grant of both names; with an empty company code nothing.
        SetDlgItemTextA(page, IDC_USER, "jo");
        SetDlgItemTextA(page, IDC_COMPANY, "ACME");
        SetDlgItemTextA(page, IDC_DICTIONARY, "c:\\dd\\orvalle.ddf");
        SetDlgItemTextA(page, IDC_INI, "*");
        CheckDlgButton(page, IDC_READ_ONLY, BST_CHECKED);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_ADD)));
        Click(page, IDC_ADD);
        EXPECT_EQ("[A][R][c:\\dd\\orvalle.ddf][*]", ReadText(kSecurityKey, "jo/ACME"));
        EXPECT_EQ(1, ListView_GetItemCount(list)); // SecurityDefault is not listed
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_ADD)));
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, IDC_UPDATE)));
        SetDlgItemTextA(page, IDC_COMPANY, "");
        Click(page, IDC_ADD);
        EXPECT_EQ(1, ListView_GetItemCount(list));

        // Selecting the row fills the edits; Update writes them back.
        ListView_SetItemState(list, 0, LVIS_SELECTED, LVIS_SELECTED);
        EXPECT_EQ("ACME", Text(page, IDC_COMPANY));
        EXPECT_EQ(BST_CHECKED, IsDlgButtonChecked(page, IDC_READ_ONLY));
        CheckDlgButton(page, IDC_DENIED, BST_CHECKED);
        Click(page, IDC_UPDATE);
        EXPECT_EQ("[D][R][c:\\dd\\orvalle.ddf][*]", ReadText(kSecurityKey, "jo/ACME"));

        // Remove asks first; empty names stand for "*".
        SetDlgItemTextA(page, IDC_USER, "*");
        SetDlgItemTextA(page, IDC_COMPANY, "*");
        CheckDlgButton(page, IDC_DENIED, BST_UNCHECKED);
        Click(page, IDC_ADD);
        SaveScreenshot(sheet, "permissions");
        SetDlgItemTextA(page, IDC_USER, "");
        SetDlgItemTextA(page, IDC_COMPANY, "");
        PostMessageA(page, WM_COMMAND, MAKEWPARAM(IDC_REMOVE, BN_CLICKED), 0);
        HWND question = WaitFor(MessageBoxWindow);
        ASSERT_NE(nullptr, question);
        EXPECT_EQ("You are about to delete permission for UserID <*> and Company Code <*>. Are you sure?",
                  Text(question, 0xFFFF));
        SendMessageA(question, WM_COMMAND, IDOK, 0);
        WaitFor([] { return ReadText(kSecurityKey, "*/*") == "(missing)" ? HWND(1) : nullptr; });
        EXPECT_EQ("(missing)", ReadText(kSecurityKey, "*/*"));
        EXPECT_EQ("[D][R][c:\\dd\\orvalle.ddf][*]", ReadText(kSecurityKey, "jo/ACME"));
        ListView_SetColumnWidth(list, 0, 300); // saved when the page closes

        // The Port page, applied; the About page's versions.
        SendMessageA(sheet, PSM_SETCURSEL, 0, 0);
        page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        SetDlgItemTextA(page, IDC_PORT, "4321");
        SaveScreenshot(sheet, "port");
        SendMessageA(sheet, PSM_SETCURSEL, 2, 0);
        page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_EQ("Orvalle IO Server v.4.00.2000", Text(page, IDC_SERVER_VERSION));
        EXPECT_EQ("Orvalle IO Server Applet v.4.00.2000", Text(page, IDC_APPLET_VERSION));
        SaveScreenshot(sheet, "about");
    });
    EXPECT_EQ("4321", ReadText(kServerKey, "Port"));

    // A saved width above 255 comes back modulo 256.
    WithSheet("1", [&](HWND sheet) {
        HWND page = reinterpret_cast<HWND>(SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        EXPECT_EQ(300 % 256, ListView_GetColumnWidth(GetDlgItem(page, IDC_GRANTS), 0));
    });
}

} // namespace
