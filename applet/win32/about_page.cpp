// The About page: the versions of the installed server and of this applet.
#include "pages.h"
#include "resource.h"

#include <cstdio>
#include <vector>

namespace orx::applet {
namespace {

// The "FileVersion" text of a program, in the first language and code page
// of its translation table; empty when it has none.
std::string FileVersionOf(const std::string &program) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(program.c_str(), &ignored);
    if (size == 0)
        return "";
    std::vector<char> info(size);
    if (!GetFileVersionInfoA(program.c_str(), 0, size, info.data()))
        return "";
    WORD *translation = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(info.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translation), &length) ||
        length < 2 * sizeof(WORD))
        return "";
    char block[64];
    std::snprintf(block, sizeof block, "\\StringFileInfo\\%04x%04x\\%s", translation[0], translation[1], "FileVersion");
    char *text = nullptr;
    if (!VerQueryValueA(info.data(), block, reinterpret_cast<void **>(&text), &length) || !text)
        return "";
    return std::string(text, strnlen(text, length));
}

} // namespace

INT_PTR CALLBACK AboutPage(HWND page, UINT message, WPARAM, LPARAM) {
    if (message != WM_INITDIALOG)
        return FALSE;
    const std::string installPath = security::ReadInstallPath(Keys());
    SetDlgItemTextA(page, IDC_SERVER_VERSION, ("Orvalle IO Server v." + FileVersionOf(installPath)).c_str());
    SetDlgItemTextA(page, IDC_APPLET_VERSION, "Orvalle IO Server Applet v." APPLET_VERSION_TEXT);
    return TRUE;
}

} // namespace orx::applet
