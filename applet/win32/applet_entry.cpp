// The control panel's entry: CPlApplet answers the panel's messages for the
// one applet this library holds.
#include "pages.h"
#include "resource.h"

#include <cpl.h>

#include <cstdlib>
#include <cstring>

namespace orx::applet {

HINSTANCE appletModule = nullptr;

namespace {

// The name and description of string IDS_APPLET: the texts before the first
// and the second "\n".
void FillInquiry(NEWCPLINFOA &info) {
    std::memset(&info, 0, sizeof info);
    info.dwSize = sizeof info;
    info.hIcon = LoadIconA(appletModule, MAKEINTRESOURCEA(IDI_APPLET));
    const std::string text = ResourceText(IDS_APPLET);
    const size_t first = text.find('\n');
    const std::string name = text.substr(0, first);
    const std::string description =
        first == std::string::npos ? "" : text.substr(first + 1, text.find('\n', first + 1) - first - 1);
    std::strncpy(info.szName, name.c_str(), sizeof info.szName - 1);
    std::strncpy(info.szInfo, description.c_str(), sizeof info.szInfo - 1);
}

} // namespace
} // namespace orx::applet

using namespace orx::applet;

extern "C" BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        appletModule = module;
    return TRUE;
}

extern "C" __declspec(dllexport) LONG APIENTRY CPlApplet(HWND window, UINT message, LPARAM lParam1, LPARAM lParam2) {
    switch (message) {
    case CPL_INIT:
        // As the server does at every start: the Security key exists afterwards.
        orx::security::PrepareSecuritySettings(Keys());
        return 1;
    case CPL_GETCOUNT:
        return 1;
    case CPL_INQUIRE:
        return 1; // answered by the new-style inquiry instead
    case CPL_SELECT:
    case CPL_STOP:
    case CPL_EXIT:
        return 0;
    case CPL_DBLCLK:
        RunPropertySheet(window, 0);
        return 0;
    case CPL_NEWINQUIRE:
        FillInquiry(*reinterpret_cast<NEWCPLINFOA *>(lParam2));
        return 0;
    case CPL_STARTWPARMS: {
        const char *parameters = reinterpret_cast<const char *>(lParam2);
        RunPropertySheet(window, parameters ? std::atoi(parameters) : 0);
        return 1;
    }
    default:
        (void)lParam1;
        return 1;
    }
}
