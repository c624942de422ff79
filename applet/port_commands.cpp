// The port setting and the versions.
#include "commands.h"

#include "grants.h"
#include "platform/registry.h"
#include "wire/wire.h"

#include <cstdio>

namespace orx::applet {
namespace {

// Printed with " (default)" when the port setting is empty; the default itself is never written.
constexpr const char *kDefaultPort = "20222";

// A port as the settings may hold it: 1 to 65535 in decimal digits.
bool ValidPort(const std::string &text) {
    // The length and digit checks run before stol, so stol never sees a sign, a non-digit or more
    // than five digits. "070" is accepted as 70, while "0" and "65536" fail the range test below.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const long number = std::stol(text);
    return number >= 1 && number <= 65535;
}

// "4.00.2000" from the version number 4002000.
std::string VersionText(int32_t version) {
    char text[32];
    // For 4002000: 4002000 / 1000000 = 4, 4002000 / 10000 % 100 = 0 and 4002000 % 10000 = 2000,
    // giving "4.00.2000".
    std::snprintf(text, sizeof text, "%d.%02d.%04d", version / 1000000, version / 10000 % 100, version % 10000);
    return text;
}

} // namespace

int PortCommand(const security::SecurityKeys &keys, const Arguments &arguments) {
    if (arguments.empty()) {
        const std::string port = security::ReadPortSetting(keys);
        std::printf("%s\n", port.empty() ? (std::string(kDefaultPort) + " (default)").c_str() : port.c_str());
        return 0;
    }
    if (arguments.size() != 1)
        return Complain(2, "port takes one argument: a number from 1 to 65535, or --default");
    // --default writes an empty setting, which the read above shows as the default port.
    const bool cleared = arguments[0] == "--default";
    const std::string port = cleared ? "" : arguments[0];
    if (!cleared && !ValidPort(port))
        return Complain(2, "\"" + port + "\" is not a port: give a number from 1 to 65535");
    // Writing is reached only after the port has passed ValidPort, or when it is being cleared.
    if (!security::WritePortSetting(keys, port))
        return Complain(1, "could not write the settings in " + platform::RegistryStoreName());
    return 0;
}

int AboutCommand(const security::SecurityKeys &keys) {
    const std::string version = VersionText(wire::kLibraryVersion);
    // The server and this tool are built together: an installed server has
    // this version.
    const bool installed = !security::ReadInstallPath(keys).empty();
    // Without an InstallPath setting, the server line shows no version and the note below explains
    // why.
    std::printf("Orvalle IO Server v.%s\n", installed ? version.c_str() : "");
    std::printf("Orvalle IO Server Applet v.%s\n", version.c_str());
    if (!installed)
        std::printf("(no \"InstallPath\" setting names the server program)\n");
    return 0;
}

} // namespace orx::applet
