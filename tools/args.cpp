/*
 * Turns a command's argument list into positional arguments and option values in a single pass,
 * checked against the options that command declares. ParsedArgs then answers Has and Value from
 * the map that pass fills. ParseNumber reads bounded numbers, and UsageError and ShowHelp print
 * and give the exit status a command returns.
 */
#include "args.h"

#include <cstdio>

namespace orxutil {

// A flag given without a value is present with "", so Value returns "" for it, not the fallback.
std::string ParsedArgs::Value(const std::string &name, const std::string &fallback) const {
    auto found = options.find(name);
    return found == options.end() ? fallback : found->second;
}

bool ParseArgs(const std::vector<std::string> &args, const std::vector<OptionRule> &rules, ParsedArgs &out,
               std::string &error) {
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // A lone "-" and any argument after "--" count as positional.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            out.positional.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        // Help is only noted and parsing goes on, so a bad option later in the list still fails
        // the parse.
        if (arg == "-h" || arg == "--help") {
            out.help = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool hasValue = false;
        size_t equals = arg.find('=');
        // Only "--name=value" is split. A single-dash argument containing '=' is looked up whole
        // and is rejected as unknown.
        if (arg.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = arg.substr(0, equals);
            value = arg.substr(equals + 1);
            hasValue = true;
        }
        const OptionRule *description = nullptr;
        for (const OptionRule &candidate : rules)
            if (name == candidate.name)
                description = &candidate;
        if (!description) {
            error = "unknown option '" + name + "'";
            return false;
        }
        // A repeat is refused even when it gives the same value.
        if (out.options.count(name)) {
            error = "option " + name + " given twice";
            return false;
        }
        if (description->takesValue && !hasValue) {
            if (i + 1 >= args.size()) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next argument is taken as the value even if it starts with '-': "--password -x"
            // gives "-x".
            value = args[++i];
        } else if (!description->takesValue && hasValue) {
            error = "option " + name + " takes no value";
            return false;
        }
        out.options[name] = value;
    }
    return true;
}

// "0x" alone is not hexadecimal: it is read as decimal and fails on the 'x'. out is written only
// on success.
bool ParseNumber(const std::string &text, uint64_t max, uint64_t &out) {
    if (text.empty())
        return false;
    unsigned base = 10;
    size_t start = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        start = 2;
    }
    uint64_t value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        char c = text[i];
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        // With max 255, for "256" the value is 25 when the digit 6 comes; (255-6)/10 is 24, and 25
        // > 24, so it is refused. For "255", (255-5)/10 is 25 and it passes. Testing digit > max
        // first keeps max - digit from wrapping.
        if (digit > max || value > (max - digit) / base)
            return false;
        value = value * base + digit;
    }
    out = value;
    return true;
}

int UsageError(const char *command, const char *usage, const std::string &message) {
    std::fprintf(stderr, "orxutil %s: %s\n%s\nRun 'orxutil %s --help' for more.\n", command, message.c_str(), usage,
                 command);
    return kExitUsage;
}

int ShowHelp(const char *help) {
    std::fputs(help, stdout);
    return kExitOk;
}

} // namespace orxutil
