// Access grants of the I/O server: which data dictionaries and INI files a
// remote user may reach, by user ID and company code, kept in the registry
// under the server's Security key and edited with the control panel.
#pragma once

#include "platform/registry.h"

#include <cstdint>
#include <string>

namespace orx::security {

// Where the grants and the server's settings live. The defaults are the
// machine's; tests point them elsewhere.
struct SecurityKeys {
    platform::RegistryRoot root = platform::RegistryRoot::LocalMachine;
    std::string server = "Software\\Fennick Ltd.\\Orvalle ODBC Server";
    // An earlier home of the same settings, imported at start-up.
    std::string earlierServer = "Software\\Morrow Ltd.\\Orvalle ODBC Server";

    std::string Security() const { return server + "\\Security"; }
    std::string EarlierSecurity() const { return earlierServer + "\\Security"; }
};

// Rights bits answered to a client.
constexpr int32_t kDictionaryGranted = 0x001;
constexpr int32_t kDictionaryWritable = 0x002;
constexpr int32_t kIniGranted = 0x100;
constexpr int32_t kIniWritable = 0x200;
// No grant fits (or the Security key is missing).
constexpr int32_t kNoGrant = -1;

// Grant names and data longer than these are refused with kNoGrant.
constexpr size_t kMaxGrantName = 191;
constexpr size_t kMaxGrantData = 1024;

// The rights of the grant that fits the user ID and company code best
// (exact, user and any company, any user and company, any and any) for the
// data dictionary and INI paths asked for; empty paths are not checked.
int32_t LookUpAccess(const SecurityKeys &keys, const std::string &userId, const std::string &companyCode,
                     const std::string &dictionaryPath, const std::string &iniPath);

// The rights one grant's data gives: "[access][mode][dictionaries][INI files]".
int32_t RightsOfGrant(const std::string &grant, const std::string &dictionaryPath, const std::string &iniPath);

// Run at every start of the server and of the control panel: makes the
// Security key when it is missing, importing the earlier home's grants and
// settings, and imports the earlier grants again while "SecurityDefault" is
// "TRUE"; "SecurityDefault" is "FALSE" afterwards.
void PrepareSecuritySettings(const SecurityKeys &keys);

} // namespace orx::security
