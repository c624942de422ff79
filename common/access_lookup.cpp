#include "security.h"

#include <vector>

namespace orx::security {

namespace {

// The texts between "[" and "]" from the first "[", at most four; a group
// whose "]" is missing runs to the end, and missing groups are empty.
std::vector<std::string> BracketGroups(const std::string &grant) {
    std::vector<std::string> groups;
    size_t open = grant.find('[');
    while (open != std::string::npos && groups.size() < 4) {
        const size_t close = grant.find(']', open + 1);
        groups.push_back(grant.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1));
        if (close == std::string::npos)
            break;
        open = grant.find('[', close + 1);
    }
    groups.resize(4);
    return groups;
}

// "*" anywhere grants every path; otherwise one ";"-separated item must be
// the path, letters compared without case as registry names are.
bool ListGrants(const std::string &list, const std::string &path) {
    if (list.find('*') != std::string::npos)
        return true;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        if (platform::SameRegistryName(list.substr(start, end - start), path))
            return true;
        start = end + 1;
    }
    return false;
}

// A value of the Security key: false when it is missing; its text (without
// the NUL) in *text otherwise, or *tooLong when it exceeds the grant limit.
bool ReadGrant(const SecurityKeys &keys, const std::string &name, std::string *text, bool *tooLong) {
    std::vector<char> buffer(64 * 1024);
    const std::string path = keys.Security() + "\\" + name;
    const uint32_t length = platform::ReadRegistryValue(keys.root, path.c_str(), buffer.data(), uint32_t(buffer.size()));
    if (length == 0)
        return false;
    text->assign(buffer.data(), length);
    text->resize(text->find('\0') == std::string::npos ? text->size() : text->find('\0'));
    *tooLong = text->size() > kMaxGrantData;
    return true;
}

} // namespace

int32_t RightsOfGrant(const std::string &grant, const std::string &dictionaryPath, const std::string &iniPath) {
    if (grant.find('[') == std::string::npos)
        return 0;
    const std::vector<std::string> groups = BracketGroups(grant);
    if (!groups[0].empty() && (groups[0][0] == 'D' || groups[0][0] == 'd'))
        return 0;
    const bool writable = groups[1].size() >= 2 && platform::SameRegistryName(groups[1].substr(0, 2), "RW");
    int32_t rights = 0;
    if (!dictionaryPath.empty() && ListGrants(groups[2], dictionaryPath))
        rights |= writable ? kDictionaryGranted | kDictionaryWritable : kDictionaryGranted;
    if (!iniPath.empty() && ListGrants(groups[3], iniPath))
        rights |= writable ? kIniGranted | kIniWritable : kIniGranted;
    return rights;
}

int32_t LookUpAccess(const SecurityKeys &keys, const std::string &userId, const std::string &companyCode,
                     const std::string &dictionaryPath, const std::string &iniPath) {
    const std::string user = userId.empty() ? "*" : userId;
    const std::string company = companyCode.empty() ? "*" : companyCode;
    for (const std::string &name : {user + "/" + company, user + "/*", "*/" + company, std::string("*/*")}) {
        if (name.size() > kMaxGrantName)
            return kNoGrant;
        std::string grant;
        bool tooLong = false;
        if (!ReadGrant(keys, name, &grant, &tooLong))
            continue;
        return tooLong ? kNoGrant : RightsOfGrant(grant, dictionaryPath, iniPath);
    }
    return kNoGrant;
}

} // namespace orx::security
