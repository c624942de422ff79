// The Permissions page: the access grants in a list, and edits to add,
// update and remove them.
#include "pages.h"
#include "resource.h"

#include <commctrl.h>

#include <cstdio>
#include <vector>

namespace orx::applet {
namespace {

// A list view column: its header text and its default width in pixels.
struct Column {
    const char *title;
    int width;
};
// The order matches the cells FillList writes and the columns of the command-line grants list.
constexpr Column kColumns[] = {{"Access", 50},       {"R/W", 40},
                               {"UserID", 50},       {"Company Code", 90},
                               {"Data Dictionary Path", 120}, {"INI Path", 60}};
constexpr int kColumnCount = sizeof kColumns / sizeof kColumns[0];

// The grants the list shows, row by row (one page is open at a time).
std::vector<security::Grant> shown;

// For example, column 3 maps to the value Keys().server + "\WidthColumn3".
std::string WidthSetting(int column) { return Keys().server + "\\WidthColumn" + std::to_string(column); }

// A saved width's low 8 bits, or the column's own width.
int SavedWidth(int column) {
    uint32_t width = 0;
    const std::string path = WidthSetting(column);
    // Only a read of exactly four bytes counts; anything else falls back to the column's own
    // width.
    if (platform::ReadRegistryValue(Keys().root, path.c_str(), &width, sizeof width) != sizeof width)
        return kColumns[column].width;
    // Because only 8 bits are kept, a saved width of 300 reads back as 300 & 0xFF = 44.
    return static_cast<int>(width & 0xFF);
}

void AddColumns(HWND list) {
    // Full-row selection lets a click on any cell select the row, which raises the LVN_ITEMCHANGED
    // notification that ShowRow answers.
    ListView_SetExtendedListViewStyle(list, LVS_EX_FULLROWSELECT);
    for (int i = 0; i < kColumnCount; ++i) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
        column.pszText = const_cast<char *>(kColumns[i].title);
        column.cx = SavedWidth(i);
        column.iSubItem = i;
        SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&column));
    }
}

// Called on WM_DESTROY. Every column's current width is stored, and a width above 255 comes back
// masked by SavedWidth.
void SaveWidths(HWND list) {
    for (int i = 0; i < kColumnCount; ++i)
        platform::WriteRegistryNumber(Keys().root, WidthSetting(i).c_str(),
                                      static_cast<uint32_t>(ListView_GetColumnWidth(list, i)));
}

void SetCell(HWND list, int row, int column, const std::string &text) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = const_cast<char *>(text.c_str());
    // Column 0 inserts a new row, and the other columns set the text of an existing row. So each
    // row's column 0 must be written before its other cells.
    SendMessageA(list, column == 0 ? LVM_INSERTITEMA : LVM_SETITEMTEXTA, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
}

void FillList(HWND page) {
    HWND list = GetDlgItem(page, IDC_GRANTS);
    ListView_DeleteAllItems(list);
    // A failed read empties shown, so the rows and shown keep the same indexes, which ShowRow
    // relies on.
    if (!security::ReadGrants(Keys(), &shown))
        shown.clear();
    for (int row = 0; row < static_cast<int>(shown.size()); ++row) {
        const security::Grant &g = shown[static_cast<size_t>(row)];
        SetCell(list, row, 0, g.denied ? "D" : "A");
        SetCell(list, row, 1, g.readOnly ? "R" : "RW");
        SetCell(list, row, 2, g.user);
        SetCell(list, row, 3, g.company);
        SetCell(list, row, 4, g.dictionaries);
        SetCell(list, row, 5, g.iniFiles);
    }
}

// Add when no grant has the edits' name; Update and Remove when one has.
void EnableButtons(HWND page) {
    // The check uses the name edits' current text, so the buttons follow what is typed, not the
    // selected row.
    const bool exists = security::GrantExists(Keys(), ControlText(page, IDC_USER), ControlText(page, IDC_COMPANY));
    EnableWindow(GetDlgItem(page, IDC_ADD), !exists);
    EnableWindow(GetDlgItem(page, IDC_UPDATE), exists);
    EnableWindow(GetDlgItem(page, IDC_REMOVE), exists);
}

void ShowRow(HWND page, int row) {
    // A row that shown does not hold is ignored.
    if (row < 0 || row >= static_cast<int>(shown.size()))
        return;
    const security::Grant g = shown[static_cast<size_t>(row)];
    SetDlgItemTextA(page, IDC_USER, g.user.c_str());
    SetDlgItemTextA(page, IDC_COMPANY, g.company.c_str());
    SetDlgItemTextA(page, IDC_DICTIONARY, g.dictionaries.c_str());
    SetDlgItemTextA(page, IDC_INI, g.iniFiles.c_str());
    CheckDlgButton(page, IDC_READ_ONLY, g.readOnly ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(page, IDC_DENIED, g.denied ? BST_CHECKED : BST_UNCHECKED);
    // Update and Remove are enabled directly because the row just shown is an existing grant.
    EnableWindow(GetDlgItem(page, IDC_UPDATE), TRUE);
    EnableWindow(GetDlgItem(page, IDC_REMOVE), TRUE);
}

// Add and Update both write through WriteGrant; the button decides nothing.
void WriteFromEdits(HWND page) {
    security::Grant grant;
    grant.user = ControlText(page, IDC_USER);
    grant.company = ControlText(page, IDC_COMPANY);
    grant.denied = IsDlgButtonChecked(page, IDC_DENIED) == BST_CHECKED;
    grant.readOnly = IsDlgButtonChecked(page, IDC_READ_ONLY) == BST_CHECKED;
    grant.dictionaries = ControlText(page, IDC_DICTIONARY);
    grant.iniFiles = ControlText(page, IDC_INI);
    switch (security::WriteGrant(Keys(), grant)) {
    // An empty name is dropped without a message, and the list stays as it was.
    case security::GrantChange::EmptyName:
        return;
    case security::GrantChange::Failed:
        ShowUpdateError(page);
        return;
    case security::GrantChange::Done:
        // After a successful write, the list is reread so it shows the stored grants, and the
        // buttons are reset for the edits' name.
        FillList(page);
        EnableButtons(page);
    }
}

void RemoveAfterAsking(HWND page) {
    std::string user = ControlText(page, IDC_USER), company = ControlText(page, IDC_COMPANY);
    // As on the command line, an empty user or company stands for "*".
    if (user.empty())
        user = "*";
    if (company.empty())
        company = "*";
    const std::string question = "You are about to delete permission for UserID <" + user + "> and Company Code <" +
                                 company + ">. Are you sure?";
    if (MessageBoxA(page, question.c_str(), "Orvalle IO Server", MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    // The list and buttons are refreshed whether or not the removal worked.
    if (security::RemoveGrant(Keys(), user, company) != security::GrantChange::Done)
        ShowUpdateError(page);
    FillList(page);
    EnableButtons(page);
}

} // namespace

INT_PTR CALLBACK PermissionsPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        // The columns must exist before FillList writes cells into them.
        AddColumns(GetDlgItem(page, IDC_GRANTS));
        FillList(page);
        return TRUE;
    case WM_DESTROY:
        // Widths are saved as the page is destroyed, so they reopen as the user left them.
        SaveWidths(GetDlgItem(page, IDC_GRANTS));
        return FALSE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDC_USER:
        case IDC_COMPANY:
            // Only text changes in the two name edits recheck the buttons; the other controls do
            // not.
            if (HIWORD(wParam) == EN_CHANGE)
                EnableButtons(page);
            break;
        case IDC_ADD:
        case IDC_UPDATE:
            if (HIWORD(wParam) == BN_CLICKED)
                WriteFromEdits(page);
            break;
        case IDC_REMOVE:
            if (HIWORD(wParam) == BN_CLICKED)
                RemoveAfterAsking(page);
            break;
        }
        return FALSE;
    case WM_NOTIFY: {
        const auto *change = reinterpret_cast<const NMLISTVIEW *>(lParam);
        // Only a row that becomes selected copies its grant into the edits. A deselection, or a
        // change to a row that was already selected, is ignored.
        if (change->hdr.idFrom == IDC_GRANTS && change->hdr.code == LVN_ITEMCHANGED &&
            (change->uNewState & LVIS_SELECTED) && !(change->uOldState & LVIS_SELECTED))
            ShowRow(page, change->iItem);
        return FALSE;
    }
    default:
        return FALSE;
    }
}

} // namespace orx::applet
