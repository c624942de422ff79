/*
 * Reads, writes and removes the grant values of the Security key, and the server's Port and
 * InstallPath settings. GrantData builds grant data and GrantParts splits it back, so the two
 * formats must stay in step. Names are user + "/" + company, matched without case through
 * SameRegistryName.
 */
#include "grants.h"

namespace orx::security {

namespace {

std::string GrantName(const std::string &user, const std::string &company) { return user + "/" + company; }

std::string ValuePath(const SecurityKeys &keys, const std::string &name) { return keys.Security() + "\\" + name; }

} // namespace

std::array<std::string, 4> GrantParts(const std::string &data) {
    std::array<std::string, 4> parts;
    size_t count = 0;
    size_t open = data.find('[');
    // At most four parts are taken; text outside brackets and any fifth part are ignored. Example:
    // "x[A][RW" gives "A", "RW", "", "".
    while (open != std::string::npos && count < parts.size()) {
        const size_t close = data.find(']', open + 1);
        parts[count++] = data.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        if (close == std::string::npos)
            break;
        open = data.find('[', close + 1);
    }
    return parts;
}

bool ModeIsWritable(const std::string &mode) {
    // Only the first two letters count, so "rw" and "RWX" are writable and "R" is not.
    return mode.size() >= 2 && platform::SameRegistryName(mode.substr(0, 2), "RW");
}

std::string GrantData(const Grant &grant) {
    return std::string("[") + (grant.denied ? "D" : "A") + "][" + (grant.readOnly ? "R" : "RW") + "][" +
           grant.dictionaries + "][" + grant.iniFiles + "]";
}

bool ReadGrants(const SecurityKeys &keys, std::vector<Grant> *grants) {
    std::vector<platform::RegistryEntry> values;
    if (!platform::ListRegistryValues(keys.root, keys.Security().c_str(), &values))
        return false;
    // The list is cleared only after the key was read, so a failed read leaves the caller's vector
    // as it was.
    grants->clear();
    for (const platform::RegistryEntry &value : values) {
        const size_t slash = value.name.find('/');
        if (slash == std::string::npos)
            continue; // "SecurityDefault" and other settings
        const auto parts = GrantParts(value.text);
        Grant grant;
        // The name is split at the first "/", so "a/b/c" gives user "a" and company "b/c".
        grant.user = value.name.substr(0, slash);
        grant.company = value.name.substr(slash + 1);
        // Only an uppercase "D" sets denied here.
        grant.denied = !parts[0].empty() && parts[0][0] == 'D';
        grant.readOnly = !ModeIsWritable(parts[1]);
        grant.dictionaries = parts[2];
        grant.iniFiles = parts[3];
        grants->push_back(grant);
    }
    return true;
}

bool GrantExists(const SecurityKeys &keys, const std::string &user, const std::string &company) {
    std::vector<platform::RegistryEntry> values;
    if (!platform::ListRegistryValues(keys.root, keys.Security().c_str(), &values))
        return false;
    // An empty user or company is compared as it is, not turned into "*" as RemoveGrant does.
    for (const platform::RegistryEntry &value : values)
        if (platform::SameRegistryName(value.name, GrantName(user, company)))
            return true;
    return false;
}

GrantChange WriteGrant(const SecurityKeys &keys, const Grant &grant) {
    if (grant.user.empty() || grant.company.empty())
        return GrantChange::EmptyName;
    const std::string path = ValuePath(keys, GrantName(grant.user, grant.company));
    return platform::WriteRegistryText(keys.root, path.c_str(), GrantData(grant).c_str()) ? GrantChange::Done
                                                                                           : GrantChange::Failed;
}

GrantChange RemoveGrant(const SecurityKeys &keys, const std::string &user, const std::string &company) {
    const std::string path = ValuePath(keys, GrantName(user.empty() ? "*" : user, company.empty() ? "*" : company));
    return platform::DeleteRegistryValue(keys.root, path.c_str()) ? GrantChange::Done : GrantChange::Failed;
}

std::string ReadPortSetting(const SecurityKeys &keys) {
    // The zeroed buffer and the size one short keep a terminating NUL, so the text stays empty
    // when nothing is read.
    char text[64] = {};
    const std::string path = keys.server + "\\Port";
    platform::ReadRegistryValue(keys.root, path.c_str(), text, sizeof text - 1);
    return text;
}

std::string ReadInstallPath(const SecurityKeys &keys) {
    char text[512] = {};
    const std::string path = keys.server + "\\InstallPath";
    platform::ReadRegistryValue(keys.root, path.c_str(), text, sizeof text - 1);
    return text;
}

bool WritePortSetting(const SecurityKeys &keys, const std::string &port) {
    const std::string path = keys.server + "\\Port";
    // Only the first five characters are stored: "123456" becomes "12345".
    return platform::WriteRegistryText(keys.root, path.c_str(), port.substr(0, 5).c_str()) != 0;
}

} // namespace orx::security
