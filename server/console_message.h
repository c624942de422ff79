// A message printed in place of a message box.
#pragma once

#include "message_box.h"

#include <string>

namespace orx::server {

void PrintMessage(const std::string &text, MessageKind kind);

} // namespace orx::server
