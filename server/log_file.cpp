/*
 * Keeps one process-wide log file behind a single mutex. EnableLogFile only records the path,
 * LogLine opens the file on its first use and writes, and CloseLogFile closes it. Because the file
 * opens lazily, a log that is switched on but never given a line is never created.
 */
#include "log_file.h"

#include <cstdio>
#include <mutex>

namespace orx::server {

namespace {

std::mutex logMutex;
std::string logPath;  // empty: logging is off
FILE *logFile = nullptr;

} // namespace

std::string DefaultLogPath() {
#ifdef _WIN32
    return "\\orxiosvr.log";
#else
    return "/var/log/orxiosvr.log";
#endif
}

void EnableLogFile(const std::string &path) {
    const std::lock_guard<std::mutex> hold(logMutex);
    logPath = path;
}

bool LogFileEnabled() {
    const std::lock_guard<std::mutex> hold(logMutex);
    return !logPath.empty();
}

void LogLine(const std::string &text) {
    const std::lock_guard<std::mutex> hold(logMutex);
    if (logPath.empty())
        return;
    if (!logFile) {
        // Mode "wb" truncates the file; when the open fails the line is dropped and the next line
        // tries again.
        logFile = std::fopen(logPath.c_str(), "wb");
        if (!logFile)
            return;
        std::fputs("\r\nOpened Log file\r\n", logFile);
    }
    std::fputs(text.c_str(), logFile);
    std::fputs("\r\n", logFile);
    std::fflush(logFile);
}

void CloseLogFile() {
    const std::lock_guard<std::mutex> hold(logMutex);
    if (!logFile)
        return;
    std::fputs("About to close Log file", logFile);
    std::fclose(logFile);
    // Reset, so a later LogLine would reopen and truncate the file.
    logFile = nullptr;
}

} // namespace orx::server
