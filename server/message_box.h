// A message for the person at the machine: a message box on Windows; on
// Linux, and on Windows with "-console" (scripts, tests), the text on
// standard output (information) or a line on standard error (errors).
#pragma once

#include <string>

namespace orx::server {

enum class MessageKind { Information, Warning, Error };

// Windows: messages go to the standard streams instead of boxes.
void ShowMessagesOnConsole();

void ShowMessage(const std::string &text, const char *caption, MessageKind kind);

} // namespace orx::server
