// Listing, adding, updating and removing access grants.
#include "commands.h"

#include "grants.h"

#include <cstdio>
#include <iostream>

namespace orx::applet {
namespace {

using security::Grant;

std::string JsonText(const std::string &text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Text output is the default. The only arguments it accepts are exactly "--format text" or
// "--format json"; any other arguments give exit code 2 before the grants are read.
int List(const security::SecurityKeys &keys, const Arguments &arguments) {
    bool json = false;
    if (arguments.size() == 2 && arguments[0] == "--format" && (arguments[1] == "json" || arguments[1] == "text"))
        json = arguments[1] == "json";
    else if (!arguments.empty())
        return Complain(2, "grants list takes only --format text|json");
    std::vector<Grant> grants;
    // A failed read gives exit code 1, and nothing is printed on standard output.
    if (!security::ReadGrants(keys, &grants))
        return Complain(1, "could not read the grants in " + platform::RegistryStoreName());
    if (json) {
        // Each object starts on its own line, and every object but the first has a comma before
        // it. Two grants print as "[", then "\n {...}", then ",\n {...}", then "\n]". No grants
        // print "[]".
        std::printf("[");
        for (size_t i = 0; i < grants.size(); ++i) {
            const Grant &g = grants[i];
            // Access is "D" for a denied grant and "A" otherwise, and mode is "R" or "RW". These
            // are the same letters the text columns and the Permissions page show.
            std::printf("%s\n {\"user\": %s, \"company\": %s, \"access\": \"%s\", \"mode\": \"%s\", "
                        "\"dictionaries\": %s, \"ini\": %s}",
                        i ? "," : "", JsonText(g.user).c_str(), JsonText(g.company).c_str(), g.denied ? "D" : "A",
                        g.readOnly ? "R" : "RW", JsonText(g.dictionaries).c_str(), JsonText(g.iniFiles).c_str());
        }
        std::printf("%s]\n", grants.empty() ? "" : "\n");
        return 0;
    }
    // The columns of the control panel's list.
    std::printf("%-7s%-5s%-16s%-16s%-24s%s\n", "Access", "R/W", "UserID", "Company Code", "Data Dictionary Path",
                "INI Path");
    // The row format is the header's format. %-Ns only pads, so a value longer than its width
    // pushes the later columns to the right instead of being cut.
    for (const Grant &g : grants)
        std::printf("%-7s%-5s%-16s%-16s%-24s%s\n", g.denied ? "D" : "A", g.readOnly ? "R" : "RW", g.user.c_str(),
                    g.company.c_str(), g.dictionaries.c_str(), g.iniFiles.c_str());
    return 0;
}

// A path list stands inside brackets: it may not hold one.
bool Bracketable(const std::string &list) { return list.find_first_of("[]") == std::string::npos; }

// USER COMPANY [options] into a grant; 0, or the exit code of a usage error.
int ParseGrant(const Arguments &arguments, Grant *grant) {
    // Fewer than two words is a usage error. Both path lists start as "*". The flags are only ever
    // set to true here, so without --denied or --read-only they keep the values Grant starts with.
    if (arguments.size() < 2)
        return Complain(2, "give the user ID and the company code");
    grant->user = arguments[0];
    grant->company = arguments[1];
    grant->dictionaries = grant->iniFiles = "*";
    for (size_t i = 2; i < arguments.size(); ++i) {
        const std::string &option = arguments[i];
        if (option == "--denied") {
            grant->denied = true;
        } else if (option == "--read-only") {
            grant->readOnly = true;
        } else if ((option == "--dictionaries" || option == "--ini") && i + 1 < arguments.size()) {
            const std::string &list = arguments[++i];
            if (!Bracketable(list))
                return Complain(2, "the path list \"" + list + "\" holds a bracket, which would end the grant's part");
            (option == "--ini" ? grant->iniFiles : grant->dictionaries) = list;
        } else {
            return Complain(2, "unknown option or missing value: " + option);
        }
    }
    // User and company are checked only after every option is parsed. An empty name passes here;
    // Write refuses it afterwards with exit code 1, not 2.
    for (const std::string *name : {&grant->user, &grant->company})
        if (name->find_first_of("/\\[]") != std::string::npos)
            return Complain(2, "\"" + *name + "\" may not hold /, \\ or brackets");
    return 0;
}

// Add and update share the parsing and the write. The flag only decides which existence rule
// applies: add needs no grant for USER/COMPANY, and update needs one.
int Write(const security::SecurityKeys &keys, const Arguments &arguments, bool adding) {
    Grant grant;
    if (int usage = ParseGrant(arguments, &grant))
        return usage;
    if (grant.user.empty() || grant.company.empty())
        return Complain(1, "a grant needs both a user ID and a company code (\"*\" for any): nothing was changed");
    const bool exists = security::GrantExists(keys, grant.user, grant.company);
    const std::string name = grant.user + "/" + grant.company;
    if (adding && exists)
        return Complain(1, "a grant for " + name + " exists already; change it with grants update");
    if (!adding && !exists)
        return Complain(1, "there is no grant for " + name + "; make it with grants add");
    // Any result of WriteGrant other than Done is reported as a failed write.
    if (security::WriteGrant(keys, grant) != security::GrantChange::Done)
        return Complain(1, "Update Error: could not write the grant in " + platform::RegistryStoreName());
    return 0;
}

int Remove(const security::SecurityKeys &keys, const Arguments &arguments) {
    // The words must be USER COMPANY, optionally followed by exactly "--yes" as the third word.
    if (arguments.size() < 2 || arguments.size() > 3 || (arguments.size() == 3 && arguments[2] != "--yes"))
        return Complain(2, "grants remove takes USER COMPANY [--yes]");
    const std::string user = arguments[0].empty() ? "*" : arguments[0];
    const std::string company = arguments[1].empty() ? "*" : arguments[1];
    // Without --yes it asks on standard output. Only "y", "Y" or "yes" go on; an empty line or end
    // of input refuses with exit code 1.
    if (arguments.size() == 2) {
        std::printf("You are about to delete permission for UserID <%s> and Company Code <%s>. Are you sure? [y/N] ",
                    user.c_str(), company.c_str());
        // The prompt has no newline, so it is flushed here to make it visible before getline
        // waits.
        std::fflush(stdout);
        std::string answer;
        std::getline(std::cin, answer);
        if (answer != "y" && answer != "Y" && answer != "yes")
            return Complain(1, "nothing was removed");
    }
    // Checking first lets a missing grant get its own message instead of the generic removal
    // failure.
    if (!security::GrantExists(keys, user, company))
        return Complain(1, "there is no grant for " + user + "/" + company);
    if (security::RemoveGrant(keys, user, company) != security::GrantChange::Done)
        return Complain(1, "could not remove the grant in " + platform::RegistryStoreName());
    return 0;
}

} // namespace

// The first word picks the subcommand, and the remaining words are passed on without it.
int GrantsCommand(const security::SecurityKeys &keys, const Arguments &arguments) {
    if (arguments.empty())
        return Complain(2, "grants takes list, add, update or remove");
    const Arguments rest(arguments.begin() + 1, arguments.end());
    if (arguments[0] == "list")
        return List(keys, rest);
    if (arguments[0] == "add" || arguments[0] == "update")
        return Write(keys, rest, arguments[0] == "add");
    if (arguments[0] == "remove")
        return Remove(keys, rest);
    return Complain(2, "grants takes list, add, update or remove, not " + arguments[0]);
}

} // namespace orx::applet
