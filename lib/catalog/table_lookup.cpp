/*
 * Chooses a dictionary reader from the source's name, finds a table in the list read, and resolves
 * the file its columns come from. Names are made absolute against the current directory before
 * reading or resolving; the given name is kept when that yields nothing.
 */
#include "table_lookup.h"

#include "dictionary_file.h"
#include "dictionary_paths.h"
#include "ini_dictionary.h"

#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace orx::catalog {
namespace {

std::string Lower(std::string text) {
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A dictionary's name made absolute, so that the names in it are joined to
// a directory the platform understands.
std::string AbsoluteName(const std::string &name) {
    const std::string absolute = platform::MakeAbsolute(name, platform::CurrentDirectory());
    return absolute.empty() ? name : absolute;
}

bool SameTableName(const char *a, const std::string &b) {
    const std::string name = b.substr(0, 63);
    // A stored name must be exactly as long as the cut name: a 70-character request matches a
    // stored name equal to its first 63 characters.
    if (std::strlen(a) != name.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

} // namespace

bool ReadTables(int32_t env, const std::string &source, std::vector<TableEntry> &tables) {
    const std::string lower = Lower(source);
    // ".ini" is tested first, so a name holding both strings is read as an INI dictionary.
    if (lower.find(".ini") != std::string::npos)
        return ReadIniTables(AbsoluteName(source), tables);
    if (lower.find("orvalle.ddf") != std::string::npos)
        return ReadDictionaryFile(env, AbsoluteName(source), tables);
    return false;
}

TableEntry *FindTable(std::vector<TableEntry> &tables, const char *table) {
    auto entry = std::find_if(tables.begin(), tables.end(),
                              [&](const TableEntry &t) { return SameTableName(t.name, table); });
    return entry == tables.end() ? nullptr : &*entry;
}

std::string ColumnsFile(const TableEntry &entry, const char *fileSpec, const std::string &dictionary) {
    if (!fileSpec || !*fileSpec)
        return entry.path;
    return ResolveTableFile(DirectoryOf(AbsoluteName(dictionary)), fileSpec);
}

} // namespace orx::catalog
