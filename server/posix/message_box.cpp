/*
 * Messages always go to the console; the caption is ignored.
 */
#include "../console_message.h"

namespace orx::server {

void ShowMessagesOnConsole() {}

void ShowMessage(const std::string &text, const char *, MessageKind kind) { PrintMessage(text, kind); }

} // namespace orx::server
