/*
 * Reads each setting as registry text under the server key and converts it. A number keeps the
 * struct's default when it is missing, not positive or has trailing characters. A flag is on only
 * for exactly "1".
 */
#include "server_settings.h"

#include "platform/registry.h"

#include <cstdlib>

namespace orx::server {

namespace {

// The text of a value, or nothing when it is missing.
std::string Text(const security::SecurityKeys &keys, const char *name) {
    // The last byte is never passed to the read, so the text always ends in NUL.
    char text[4096] = {};
    const std::string path = keys.server + "\\" + name;
    platform::ReadRegistryValue(keys.root, path.c_str(), text, sizeof text - 1);
    return text;
}

// A positive decimal number, else the fallback.
long Number(const std::string &text, long fallback) {
    char *end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // E.g. "30" gives 30, while "30s", "0" or "-5" give the fallback.
    return !text.empty() && end && *end == '\0' && value > 0 ? value : fallback;
}

} // namespace

ServerSettings ReadServerSettings(const security::SecurityKeys &keys) {
    ServerSettings settings;
    settings.dataRoots = Text(keys, "DataRoots");
    settings.enforceGrants = Text(keys, "EnforceGrants") == "1";
    settings.bind = Text(keys, "Bind");
    settings.largestFrame = uint32_t(Number(Text(keys, "MaxFrameBytes"), long(settings.largestFrame)));
    settings.receiveTimeoutSeconds = int(Number(Text(keys, "ReceiveTimeout"), settings.receiveTimeoutSeconds));
    settings.logging = Text(keys, "Logging") == "1";
    settings.logFile = Text(keys, "LogFile") == "1";
    return settings;
}

} // namespace orx::server
