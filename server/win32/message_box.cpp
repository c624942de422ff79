/*
 * Shows a message in a Windows message box, or prints it instead once ShowMessagesOnConsole has
 * been called.
 */
#include "../console_message.h"

#include <windows.h>

namespace orx::server {

namespace {

bool onConsole = false;

} // namespace

void ShowMessagesOnConsole() { onConsole = true; }

void ShowMessage(const std::string &text, const char *caption, MessageKind kind) {
    if (onConsole) {
        PrintMessage(text, kind);
        return;
    }
    // Information and Warning get their own icons; any other kind shows the error icon.
    const UINT icon = kind == MessageKind::Information ? MB_ICONINFORMATION
                      : kind == MessageKind::Warning   ? MB_ICONWARNING
                                                       : MB_ICONERROR;
    MessageBoxA(nullptr, text.c_str(), caption, MB_OK | icon | MB_SETFOREGROUND);
}

} // namespace orx::server
