// orxiocpl: shows and changes the I/O server's settings.
#include "commands.h"

#include <cstdio>

namespace orx::applet {
namespace {

// Printed to standard error with exit code 2 when no command is given or the command is unknown.
// It goes to standard output with exit code 0 for --help or -h.
const char *const kUsage =
    "usage: orxiocpl port [N | --default]\n"
    "       orxiocpl grants list [--format text|json]\n"
    "       orxiocpl grants add|update USER COMPANY [--denied] [--read-only]\n"
    "                [--dictionaries LIST] [--ini LIST]\n"
    "       orxiocpl grants remove USER COMPANY [--yes]\n"
    "       orxiocpl service install|uninstall|status\n"
    "       orxiocpl about\n"
    "Shows and changes the settings orxiosvr reads when it starts: the TCP port\n"
    "and the access grants that answer a client's identification.\n"
    "  port                 show the port; N (1-65535) sets it, --default clears it (20222)\n"
    "  grants list          every grant: access, mode, user, company, dictionaries, INI files\n"
    "  grants add           a new grant for USER and COMPANY (\"*\" stands for any)\n"
    "  grants update        replace the grant of USER and COMPANY\n"
    "  grants remove        delete it (an empty USER or COMPANY counts as \"*\"); asks first\n"
    "                       unless --yes is given\n"
    "  --dictionaries LIST  data dictionary paths separated by \";\", or \"*\" (default *)\n"
    "  --ini LIST           INI file paths separated by \";\", or \"*\" (default *)\n"
    "  --denied             the grant denies access; --read-only: no write access\n"
    "  service install      install the server as a service (Windows: the service\n"
    "                       ORXIOSVR; Linux: the systemd unit orxiosvr.service)\n"
    "                       running \"InstallPath\", else the orxiosvr beside orxiocpl\n"
    "  service uninstall    remove it; service status: show its state\n"
    "The settings live in the file named by ORX_REGISTRY_FILE, else\n"
    "/etc/orxio/registry.reg (on Windows: the registry).\n";

} // namespace

// Returns code unchanged, so callers can write return Complain(...) in one step.
int Complain(int code, const std::string &message) {
    std::fprintf(stderr, "orxiocpl: %s\n", message.c_str());
    return code;
}

} // namespace orx::applet

int main(int argc, char **argv) {
    using namespace orx::applet;
    // argv[0] is dropped, so arguments[0] is the command word.
    const Arguments arguments(argv + 1, argv + argc);
    // Help is answered before the keys are built, so asking for usage never touches the settings.
    if (arguments.empty() || arguments[0] == "--help" || arguments[0] == "-h") {
        std::fputs(kUsage, arguments.empty() ? stderr : stdout);
        return arguments.empty() ? 2 : 0;
    }
    // Built once here and passed to every command, so they all work on the same settings.
    const orx::security::SecurityKeys keys;
    // As the server does at every start: the Security key exists afterwards.
    orx::security::PrepareSecuritySettings(keys);
    const Arguments rest(arguments.begin() + 1, arguments.end());
    if (arguments[0] == "port")
        return PortCommand(keys, rest);
    if (arguments[0] == "grants")
        return GrantsCommand(keys, rest);
    if (arguments[0] == "service")
        return ServiceCommand(keys, rest);
    // "about" takes no further words; "about x" falls through to the usage text.
    if (arguments[0] == "about" && rest.empty())
        return AboutCommand(keys);
    // An unknown command, or "about" with extra words, prints the usage to standard error with
    // exit code 2.
    std::fputs(kUsage, stderr);
    return 2;
}
