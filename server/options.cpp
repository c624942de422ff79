/*
 * Turns the command line into Options by joining the arguments into one line, each after a space,
 * and searching it. After finds an option that begins an argument and gives the offset of its
 * value, while Has needs the option to be a whole argument. The action table is searched in order
 * and the first entry found wins, so "-i -u" installs. Port and timeout read their values from the
 * text after their prefixes, and the log path is taken from its own argument.
 */
#include "options.h"

#include "log_file.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace orx::server {

const char *const kUsage =
    "usage: orxiosvr [-console | --daemon] [-P:PORT | -PORT:PORT] [-TIMEOUT:SECONDS] [-LOG]\n"
    "                [-LOGFILE[:PATH]]\n"
    "       orxiosvr -i | -u | -SERVICE | -startsvr | -stopsvr | -qsvr\n"
    "Serves keyed files to remote clients over TCP. Without an option it listens\n"
    "on the port of the \"Port\" setting, else 20222, and runs until it is stopped.\n"
    "  -P:PORT, -PORT:PORT   listen on PORT\n"
    "  -console              run in the foreground without a window (the default\n"
    "                        on Linux; on Windows the default is the status window);\n"
    "                        with a service option: its messages as text, not boxes\n"
    "  --daemon              Linux: detach, write the pid file, log to syslog\n"
    "  -TIMEOUT:SECONDS      close a connection silent this long (60)\n"
    "  -LOG                  write one line per request to standard error\n"
    "  -LOGFILE[:PATH]       keep the log file (default \\orxiosvr.log on Windows,\n"
    "                        /var/log/orxiosvr.log on Linux); the setting\n"
    "                        \"LogFile\" = \"1\" does the same\n"
    "  -i, -u                install or remove the service (Linux: the systemd\n"
    "                        unit orxiosvr.service)\n"
    "  -SERVICE              run as the service (Windows)\n"
    "  -startsvr, -stopsvr, -qsvr   start, stop or show the service\n";

namespace {

// The text after the first of the option's spellings found at the start of
// an argument (the line holds every argument after a space), or npos.
size_t After(const std::string &line, const std::vector<const char *> &spellings) {
    // Spellings are tried in order, so the first spelling present wins even when a later spelling
    // comes earlier in the line.
    for (const char *spelling : spellings) {
        // The leading space anchors the spelling to the start of an argument, so "-P:" is not
        // found inside "x-P:".
        const size_t at = line.find(std::string(" ") + spelling);
        if (at != std::string::npos)
            return at + 1 + std::string(spelling).size();
    }
    return std::string::npos;
}

// Whether one of the spellings is a whole argument.
bool Has(const std::string &line, const std::vector<const char *> &spellings) {
    for (const char *spelling : spellings)
        if ((line + " ").find(std::string(" ") + spelling + " ") != std::string::npos)
            return true;
    return false;
}

} // namespace

uint16_t PortNumber(const std::string &text) {
    uint32_t number = 0;
    // Reads leading digits only: "8080 -LOG" gives 8080, and text without digits gives 0.
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        number = number * 10 + uint32_t(c - '0');
        // Example: "70000" passes 65535 at its fifth digit and gives 0 rather than a wrapped
        // number.
        if (number > 65535)
            return 0;
    }
    return static_cast<uint16_t>(number);
}

Options ParseOptions(int argc, char **argv) {
    std::string line;
    for (int i = 1; i < argc; ++i)
        line += std::string(" ") + argv[i];
    // In this order of precedence.
    const struct {
        std::vector<const char *> spellings;
        Action action;
    } actions[] = {
        {{"--help", "-?", "/?"}, Action::Help},          {{"-i", "-I"}, Action::Install},
        {{"-u", "-U"}, Action::Uninstall},               {{"-SERVICE", "-service"}, Action::RunAsService},
        {{"-startsvr", "-STARTSVR"}, Action::StartService}, {{"-stopsvr", "-STOPSVR"}, Action::StopService},
        {{"-qsvr", "-QSVR"}, Action::QueryService},       {{"--daemon"}, Action::Daemon},
    };
    Options options;
    for (const auto &option : actions)
        if (After(line, option.spellings) != std::string::npos) {
            options.action = option.action;
            break;
        }
    // "-P:" is used over "-PORT:" when both are given.
    size_t at = After(line, {"-P:", "-p:"});
    if (at == std::string::npos)
        at = After(line, {"-PORT:", "-port:"});
    // PortNumber gets the rest of the line and stops at the first non-digit.
    if (at != std::string::npos)
        options.port = PortNumber(line.substr(at));
    at = After(line, {"-TIMEOUT:", "-timeout:"});
    // atoi stops at the space before the next argument; a negative value becomes 0, and so does
    // text that is not a number.
    if (at != std::string::npos)
        options.receiveTimeoutSeconds = std::max(std::atoi(line.c_str() + at), 0);
    options.logging = Has(line, {"-LOG", "-log"});
    options.console = Has(line, {"-console", "-CONSOLE"});
    // Taken from its own argument, so that a path may hold spaces.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // A bare -LOGFILE takes the default path; with several arguments the last one wins, since
        // each is assigned in turn.
        if (argument == "-LOGFILE" || argument == "-logfile")
            options.logFile = DefaultLogPath();
        else if (argument.rfind("-LOGFILE:", 0) == 0 || argument.rfind("-logfile:", 0) == 0)
            options.logFile = argument.substr(9);
    }
    return options;
}

} // namespace orx::server
