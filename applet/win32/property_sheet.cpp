// The property sheet and what its pages share.
#include "pages.h"
#include "resource.h"

#include <commctrl.h>
#include <prsht.h>

#include <vector>

namespace orx::applet {
namespace {

// NT-family systems before version 6 get the service page: they are the
// ones whose "ProductType" says "WinNT" or "ServerNT".
bool OffersServicePage() {
    // The buffer is zeroed and at most 31 bytes are read, so the text always ends in a terminator.
    char type[32] = {};
    const uint32_t length = platform::ReadRegistryValue(
        platform::RegistryRoot::LocalMachine, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions\\ProductType", type,
        sizeof type - 1);
    // A missing value, or any product type other than the two names, gives no service page.
    if (length == 0 || !(platform::SameRegistryName(type, "WINNT") || platform::SameRegistryName(type, "SERVERNT")))
        return false;
    OSVERSIONINFOA version{};
    version.dwOSVersionInfoSize = sizeof version;
    // Both conditions are needed: an NT product type and a major version below 6.
    return GetVersionExA(&version) && version.dwMajorVersion < 6;
}

PROPSHEETPAGEA Page(int dialog, DLGPROC procedure) {
    PROPSHEETPAGEA page{};
    page.dwSize = sizeof page;
    page.hInstance = appletModule;
    page.pszTemplate = MAKEINTRESOURCEA(dialog);
    page.pfnDlgProc = procedure;
    return page;
}

} // namespace

// A function-local static, built on the first call and shared by every page and the panel entry
// for the rest of the process.
const security::SecurityKeys &Keys() {
    static const security::SecurityKeys keys;
    return keys;
}

std::string ControlText(HWND dialog, int control) {
    HWND item = GetDlgItem(dialog, control);
    // One extra character is room for GetWindowTextA's terminator. The resize then keeps only the
    // characters copied, so an empty control gives "".
    std::string text(static_cast<size_t>(GetWindowTextLengthA(item)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(item, &text[0], static_cast<int>(text.size()))));
    return text;
}

void ShowUpdateError(HWND owner) { MessageBoxA(owner, "Update Error", "Orvalle IO Server", MB_OK | MB_ICONWARNING); }

std::string ResourceText(int id) {
    char text[1024];
    // At most 1023 characters fit. A missing string gives length 0, and so an empty result.
    const int length = LoadStringA(appletModule, static_cast<UINT>(id), text, sizeof text);
    return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

void RunPropertySheet(HWND parent, int firstPage) {
    // The list view class must be registered before the Permissions page creates its list.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    // Page numbers follow this order: Port is 0 and Permissions is 1. The Service page is 2 only
    // when offered, so About's number depends on OffersServicePage.
    std::vector<PROPSHEETPAGEA> pages = {Page(IDD_PORT, PortPage), Page(IDD_PERMISSIONS, PermissionsPage)};
    if (OffersServicePage())
        pages.push_back(Page(IDD_SERVICE, ServicePage));
    pages.push_back(Page(IDD_ABOUT, AboutPage));
    const std::string caption = ResourceText(IDS_CAPTION);
    PROPSHEETHEADERA sheet{};
    sheet.dwSize = sizeof sheet;
    sheet.dwFlags = PSH_PROPSHEETPAGE | PSH_USEICONID | PSH_NOCONTEXTHELP;
    sheet.hwndParent = parent;
    sheet.hInstance = appletModule;
    sheet.pszIcon = MAKEINTRESOURCEA(IDI_APPLET);
    // caption stays alive until PropertySheetA returns, which is as long as the sheet needs it.
    sheet.pszCaption = caption.c_str();
    sheet.nPages = static_cast<UINT>(pages.size());
    // A negative or too-large page number opens the first page.
    sheet.nStartPage = firstPage >= 0 && firstPage < static_cast<int>(pages.size()) ? static_cast<UINT>(firstPage) : 0;
    sheet.ppsp = pages.data();
    // Modal: this returns only when the sheet is closed, after the pages have applied or dropped
    // their changes.
    PropertySheetA(&sheet);
}

} // namespace orx::applet
