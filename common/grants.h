// The access grants as the control panel lists and edits them: one value of
// the Security key per grant, named user ID + "/" + company code, holding
// "[access][mode][dictionaries][INI files]".
#pragma once

#include "security.h"

#include <array>
#include <string>
#include <vector>

namespace orx::security {

struct Grant {
    std::string user, company; // "*" stands for any
    bool denied = false;
    bool readOnly = false;
    std::string dictionaries; // "*", or paths separated by ";"
    std::string iniFiles;
};

// The four bracketed parts of a grant's data from its first "[": access,
// mode, dictionary list, INI list. A part whose "]" is missing runs to the
// end; missing parts are empty.
std::array<std::string, 4> GrantParts(const std::string &data);

// Whether a mode part gives write access: "RW", letters without case.
bool ModeIsWritable(const std::string &mode);

// The data a grant is stored as.
std::string GrantData(const Grant &grant);

// Every grant of the Security key (values whose name holds "/"); false when
// the key cannot be read.
bool ReadGrants(const SecurityKeys &keys, std::vector<Grant> *grants);

bool GrantExists(const SecurityKeys &keys, const std::string &user, const std::string &company);

enum class GrantChange { Done, EmptyName, Failed };

// Adds or replaces the grant; nothing happens (EmptyName) when its user ID or
// company code is empty.
GrantChange WriteGrant(const SecurityKeys &keys, const Grant &grant);

// Deletes the grant of user ID and company code, an empty one counting as "*".
GrantChange RemoveGrant(const SecurityKeys &keys, const std::string &user, const std::string &company);

// The "Port" setting as text; empty when it is not set.
std::string ReadPortSetting(const SecurityKeys &keys);
// The "InstallPath" setting, the installed server program; empty when it is
// not set.
std::string ReadInstallPath(const SecurityKeys &keys);
// Stores the port text (at most 5 characters; empty means the default).
bool WritePortSetting(const SecurityKeys &keys, const std::string &port);

} // namespace orx::security
