// The commands of orxiocpl. Each takes its arguments after the command's
// own words and returns the exit code: 0 done, 1 refused or failed, 2 usage.
#pragma once

#include "security.h"

#include <string>
#include <vector>

namespace orx::applet {

using Arguments = std::vector<std::string>;

int PortCommand(const security::SecurityKeys &keys, const Arguments &arguments);
int GrantsCommand(const security::SecurityKeys &keys, const Arguments &arguments);
int AboutCommand(const security::SecurityKeys &keys);
int ServiceCommand(const security::SecurityKeys &keys, const Arguments &arguments);

// Prints "orxiocpl: " and the message on standard error; returns code.
int Complain(int code, const std::string &message);

} // namespace orx::applet
