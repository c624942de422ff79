// The server's command line. Each option is looked for anywhere in the
// command line, as the control panel and service manager pass them, but only
// at the start of an argument: a folder named "my-user" in the program's own
// path must not read as "-u" and remove the service.
#pragma once

#include <cstdint>
#include <string>

namespace orx::server {

enum class Action { Serve, Install, Uninstall, RunAsService, StartService, StopService, QueryService, Daemon, Help };

struct Options {
    Action action = Action::Serve;
    uint16_t port = 0;           // 0: from the settings, else the default
    int receiveTimeoutSeconds = 0; // 0: from the settings, else 60
    bool logging = false;          // one line per request on standard error
    bool console = false;          // "-console": foreground, no window
    std::string logFile;           // "-LOGFILE[:PATH]": the log file's path, else empty
};

constexpr uint16_t kDefaultPort = 20222;

Options ParseOptions(int argc, char **argv);

// The decimal number at the start of text, up to its first non-digit (0
// when there is none or it does not fit a port).
uint16_t PortNumber(const std::string &text);

extern const char *const kUsage;

} // namespace orx::server
