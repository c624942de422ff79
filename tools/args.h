// Command-line arguments of orxutil's commands: options with and without
// values, positional arguments, --help, and strict numbers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orxutil {

// Exit statuses of every command.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1; // the operation failed (open, read, write)
constexpr int kExitUsage = 2;  // bad arguments

struct OptionRule {
    const char *name; // with the leading "--"
    bool takesValue;
};

struct ParsedArgs {
    bool help = false;
    std::vector<std::string> positional;
    std::map<std::string, std::string> options; // name -> value ("" for plain flags)

    bool Has(const std::string &name) const { return options.count(name) != 0; }
    std::string Value(const std::string &name, const std::string &fallback = "") const;
};

// Parses args against the options a command knows. "--name value" and
// "--name=value" both work; "--" ends the options; -h and --help ask for
// help. Returns false with a message for unknown, repeated or incomplete
// options.
bool ParseArgs(const std::vector<std::string> &args, const std::vector<OptionRule> &rules, ParsedArgs &out,
               std::string &error);

// A whole non-negative number in decimal or 0x hexadecimal, at most max.
bool ParseNumber(const std::string &text, uint64_t max, uint64_t &out);

// Prints "orxutil COMMAND: message", the usage and a hint to stderr and
// returns kExitUsage.
int UsageError(const char *command, const char *usage, const std::string &message);

// Prints the command's help to stdout and returns kExitOk.
int ShowHelp(const char *help);

} // namespace orxutil
