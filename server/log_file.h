// The server's log file: off unless switched on ("-LOGFILE", or the setting
// "LogFile" = "1"). Opened (truncated) on the first line, which it begins
// with "Opened Log file"; every line is flushed at once so that a server
// that dies leaves what it wrote. Safe from any thread.
#pragma once

#include <string>

namespace orx::server {

// Where the log goes when switched on without a path: the root of the
// current drive on Windows, /var/log on Linux.
std::string DefaultLogPath();

// Switches logging on into the file at path (nothing happens until the
// first line).
void EnableLogFile(const std::string &path);
bool LogFileEnabled();

// Writes the text and a line end when logging is on.
void LogLine(const std::string &text);

// Writes the closing line and closes the file (when it was opened).
void CloseLogFile();

} // namespace orx::server
