// The Port page: the TCP port the server listens on.
#include "pages.h"
#include "resource.h"

#include <prsht.h>

namespace orx::applet {
namespace {

const char *const kPortHelp = "\r\n\nEnter the TCP/IP Port Number which the IO Server is to Monitor.\r\n\r\n"
                              "Leave the Port Number blank to use the Default\n Port Number (20222).";

} // namespace

INT_PTR CALLBACK PortPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // Five characters is the length of the largest port, 65535.
        SendDlgItemMessageA(page, IDC_PORT, EM_LIMITTEXT, 5, 0);
        SetDlgItemTextA(page, IDC_PORT_HELP, kPortHelp);
        // An empty setting shows as a blank edit, which the help text says means the default port.
        SetDlgItemTextA(page, IDC_PORT, security::ReadPortSetting(Keys()).c_str());
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_PORT && HIWORD(wParam) == EN_CHANGE)
            PropSheet_Changed(GetParent(page), page);
        return FALSE;
    case WM_NOTIFY:
        if (reinterpret_cast<NMHDR *>(lParam)->code == PSN_APPLY) {
            // The edit's text is written as it stands; blank text clears the setting.
            if (!security::WritePortSetting(Keys(), ControlText(page, IDC_PORT)))
                ShowUpdateError(page);
            // The page always reports no error, so the sheet goes on closing or applying even
            // after a failed write, once the message box has been shown.
            SetWindowLongPtrA(page, DWLP_MSGRESULT, PSNRET_NOERROR);
            return TRUE;
        }
        return FALSE;
    default:
        return FALSE;
    }
}

} // namespace orx::applet
