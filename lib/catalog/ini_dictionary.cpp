// Reading tables and columns from INI dictionaries through the platform's
// profile strings.
#include "ini_dictionary.h"

#include "column_definition.h"
#include "dictionary_paths.h"
#include "limits.h"

#include "platform/profile.h"

#include <vector>

namespace orx::catalog {
namespace {

constexpr const char *kTablesSection = "*Tables*";
constexpr uint32_t kValueBuffer = 4096;

// The names of a list as the profile reader gives them; false when the
// list was cut by the buffer, whose last name may then be cut too: it is
// left out.
bool ReadNames(const char *section, const std::string &file, size_t limit, std::vector<std::string> &names) {
    // The profile reader fills the buffer with names, each ending in a NUL; a return of exactly
    // limit - 2 is taken as a list cut short.
    std::vector<char> buffer(limit);
    const uint32_t got = platform::ReadProfileString(section, nullptr, "", buffer.data(),
                                                     static_cast<uint32_t>(limit), file);
    for (uint32_t at = 0; at < got;) {
        const std::string name(buffer.data() + at);
        at += static_cast<uint32_t>(name.size()) + 1;
        names.push_back(name);
    }
    const bool cut = got == limit - 2;
    if (cut && !names.empty())
        names.pop_back();
    return !cut;
}

// A missing key reads as empty; longer values are cut to fit the 4096-byte buffer.
std::string ReadValue(const char *section, const std::string &key, const std::string &file) {
    std::vector<char> buffer(kValueBuffer);
    platform::ReadProfileString(section, key.c_str(), "", buffer.data(), kValueBuffer, file);
    return buffer.data();
}

std::string Trimmed(const std::string &text) {
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

} // namespace

bool ReadIniTables(const std::string &path, std::vector<TableEntry> &out) {
    std::vector<std::string> names;
    const bool whole = ReadNames(kTablesSection, path, kTableListLimit, names);
    const std::string directory = DirectoryOf(path);
    for (const std::string &name : names) {
        if (name.empty())
            continue;
        const std::string value = ReadValue(kTablesSection, name, path);
        // A value such as "data\a.dat ; cols.ini" splits at the first semicolon or comma: the
        // trimmed part before it is the table file, and the part after it, joined to the
        // dictionary's directory, holds the columns; with no split the dictionary itself holds
        // them.
        const size_t split = value.find_first_of(";,");
        TableEntry table;
        CopyCut(table.name, name);
        table.path = ResolveTableFile(directory, Trimmed(value.substr(0, split)));
        CopyCut(table.fileSpec, table.path);
        table.columnIni =
            split == std::string::npos ? path : JoinToDirectory(directory, Trimmed(value.substr(split + 1)));
        out.push_back(std::move(table));
    }
    // False for a cut list or when out ends up empty, though the tables read stay in out.
    return whole && !out.empty();
}

bool ReadIniColumns(const TableEntry &table, std::vector<ColumnEntry> &out) {
    // An empty column file, as an empty name after the split gives, yields no columns and still
    // succeeds.
    if (table.columnIni.empty())
        return true;
    std::vector<std::string> names;
    // The table's name is the section that lists its columns.
    const bool whole = ReadNames(table.name, table.columnIni, kColumnListLimit, names);
    for (const std::string &name : names) {
        if (name.empty())
            continue;
        ColumnEntry column;
        CopyCut(column.name, name);
        // Each column starts from the defaults, type S and format D, before its definition
        // applies.
        ApplyColumnDefinition(ReadValue(table.name, name, table.columnIni), column);
        out.push_back(column);
    }
    return whole;
}

} // namespace orx::catalog
