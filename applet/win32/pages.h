// The pages of the settings property sheet and what they share.
#pragma once

#include "grants.h"

#include <windows.h>

#include <string>

namespace orx::applet {

// The module the dialogs and texts are loaded from.
extern HINSTANCE appletModule;

// The machine's settings, as the server reads them.
const security::SecurityKeys &Keys();

// The text of an edit or other control.
std::string ControlText(HWND dialog, int control);

// "Update Error", as every page reports a setting it could not write.
void ShowUpdateError(HWND owner);

// A string resource; empty when it is missing.
std::string ResourceText(int id);

INT_PTR CALLBACK PortPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK PermissionsPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK ServicePage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK AboutPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the property sheet modally over parent, beginning at page number
// firstPage (0 the first); returns when it is closed.
void RunPropertySheet(HWND parent, int firstPage);

} // namespace orx::applet
