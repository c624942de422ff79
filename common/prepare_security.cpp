/*
 * Imports grants and server settings from the earlier registry home when the Security key is first
 * made. It imports grants again while SecurityDefault reads TRUE, and writing FALSE afterwards
 * makes each import happen once unless the flag is set again.
 */
#include "security.h"

#include <cctype>
#include <string>

namespace orx::security {

namespace {

bool SaysTrue(const SecurityKeys &keys) {
    char text[8] = {};
    const std::string path = keys.Security() + "\\SecurityDefault";
    // At most 7 characters are read and case is ignored, so "true" matches.
    const uint32_t length = platform::ReadRegistryValue(keys.root, path.c_str(), text, sizeof text - 1);
    std::string value(text, length);
    value.resize(value.find('\0') == std::string::npos ? value.size() : value.find('\0'));
    for (char &c : value)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return value == "TRUE";
}

void Copy(const SecurityKeys &keys, const std::string &from, const std::string &to) {
    // A missing earlier home copies nothing; that is not a failure here.
    if (platform::RegistryKeyExists(keys.root, from.c_str()))
        platform::CopyRegistryValues(keys.root, from.c_str(), to.c_str());
}

void SetDefaultFalse(const SecurityKeys &keys) {
    const std::string path = keys.Security() + "\\SecurityDefault";
    platform::WriteRegistryText(keys.root, path.c_str(), "FALSE");
}

} // namespace

void PrepareSecuritySettings(const SecurityKeys &keys) {
    if (!platform::RegistryKeyExists(keys.root, keys.Security().c_str())) {
        platform::CreateRegistryPath(keys.root, (keys.Security() + "\\").c_str());
        Copy(keys, keys.EarlierSecurity(), keys.Security());
        // Server settings are copied only when the Security key is first made; later imports touch
        // the grants alone.
        Copy(keys, keys.earlierServer, keys.server);
        SetDefaultFalse(keys);
    } else if (SaysTrue(keys)) {
        Copy(keys, keys.EarlierSecurity(), keys.Security());
        SetDefaultFalse(keys);
    }
}

} // namespace orx::security
