// The standard streams as the tools use them.
#pragma once

namespace orxutil {

// The C runtime's numbers of the streams.
enum Stream : int { kStandardInput = 0, kStandardOutput = 1, kStandardError = 2 };

// Whether the stream is a terminal (a console on Win32).
bool IsTerminal(int stream);

// Puts the stream into binary mode: no CR LF or Ctrl-Z translation on Win32;
// nothing to do on POSIX.
void SetBinaryMode(int stream);

} // namespace orxutil
