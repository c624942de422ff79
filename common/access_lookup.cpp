/*
 * Answers a client's access request from the registry grants. LookUpAccess tries grant names from
 * most to least specific, reads the first one that exists with ReadGrant, and hands its data to
 * RightsOfGrant. RightsOfGrant splits the data with GrantParts and matches each requested path
 * against the bracketed lists with ListHolds.
 */
#include "grants.h"
#include "security.h"

#include <vector>

namespace orx::security {

namespace {

// "*" anywhere grants every path; otherwise one ";"-separated item must be
// the path, letters compared without case as registry names are.
bool ListHolds(const std::string &list, const std::string &path) {
    if (list.find('*') != std::string::npos)
        return true;
    size_t start = 0;
    // The <= lets an empty last item be tested: "a;" yields "a" and "", and an empty list yields
    // one empty item.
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
    // A zero length counts as missing, so an empty value is skipped like an absent one.
    if (length == 0)
        return false;
    text->assign(buffer.data(), length);
    // The text is cut at the first NUL, so NULs and anything after them do not count toward the
    // kMaxGrantData limit.
    text->resize(text->find('\0') == std::string::npos ? text->size() : text->find('\0'));
    *tooLong = text->size() > kMaxGrantData;
    return true;
}

} // namespace

int32_t RightsOfGrant(const std::string &grant, const std::string &dictionaryPath, const std::string &iniPath) {
    // Data without any "[" gives 0 rights, not kNoGrant. Example: "[A][RW][*][]" with both paths
    // set gives 0x003, since the dictionary list is "*" and the empty INI list matches no path.
    if (grant.find('[') == std::string::npos)
        return 0;
    const auto groups = GrantParts(grant);
    if (!groups[0].empty() && (groups[0][0] == 'D' || groups[0][0] == 'd'))
        return 0;
    const bool writable = ModeIsWritable(groups[1]);
    int32_t rights = 0;
    if (!dictionaryPath.empty() && ListHolds(groups[2], dictionaryPath))
        rights |= writable ? kDictionaryGranted | kDictionaryWritable : kDictionaryGranted;
    if (!iniPath.empty() && ListHolds(groups[3], iniPath))
        rights |= writable ? kIniGranted | kIniWritable : kIniGranted;
    return rights;
}

int32_t LookUpAccess(const SecurityKeys &keys, const std::string &userId, const std::string &companyCode,
                     const std::string &dictionaryPath, const std::string &iniPath) {
    const std::string user = userId.empty() ? "*" : userId;
    const std::string company = companyCode.empty() ? "*" : companyCode;
    // The first existing name decides, even when its grant gives 0. An empty user ID or company
    // code becomes "*", so some names repeat, and a name over kMaxGrantName ends the search at
    // once.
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
