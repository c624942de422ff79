/*
 * Holds one library environment and its catalog work area for the session's lifetime and reads
 * catalog lists out of them. Tables and Columns each make one catalog request and drain its fetch
 * results into vectors. Columns then also drains the table list the same request built, to find
 * the named table's entry. The free functions turn a column's letter and flag bits into text.
 */
#include "catalog_session.h"
#include "data_file.h"

#include <cctype>
#include <cstdio>

namespace orxutil {

// env_ is declared before area_, so it is set first. The work area is requested only when the
// environment was allocated.
CatalogSession::CatalogSession() : env_(ORK_AllocEnv()), area_(env_ ? ORRequestHandle(env_) : 0) {
    if (env_)
        SetViewFolders(env_); // a table may be a view
}

CatalogSession::~CatalogSession() {
    if (env_)
        ORK_DeAllocEnv(env_); // frees the work area with it
}

bool CatalogSession::Tables(const char *command, const std::string &source, std::vector<OR_TABLE_INFO> &out) {
    int32_t count = 0;
    // A zero area_ means construction failed, and that is reported like an empty dictionary.
    if (!area_ || !ORGetTables(area_, source.c_str(), "", "", 0, &count)) {
        std::fprintf(stderr, "orxutil %s: %s: no tables (not an INI dictionary or an orvalle.ddf file, missing, "
                             "empty or too long a list)\n",
                     command, source.c_str());
        return false;
    }
    OR_TABLE_INFO table{};
    // Appends to out; entries already in it are kept.
    while (ORFetchTable(area_, &table))
        out.push_back(table);
    return true;
}

bool CatalogSession::Columns(const char *command, const std::string &source, const std::string &table,
                             std::vector<OR_COLUMN_INFO> &out, OR_TABLE_INFO &entry) {
    int32_t count = 0;
    if (!area_ || !ORGetColumns(area_, source.c_str(), "", table.c_str(), "", &count)) {
        std::fprintf(stderr, "orxutil %s: %s: no columns for table %s (unknown table, file that does not open, "
                             "or no column descriptions)\n",
                     command, source.c_str(), table.c_str());
        return false;
    }
    OR_COLUMN_INFO column{};
    while (ORFetchColumn(area_, &column))
        out.push_back(column);
    // The columns' request built the table list too: the table's entry is in it.
    OR_TABLE_INFO candidate{};
    bool found = false;
    // Every table is fetched even after a match. Names are compared without regard to case, and a
    // wanted name too long for the name field never matches. A table missing from the list gives
    // false with no message.
    while (ORFetchTable(area_, &candidate))
        if (!found && table.size() < sizeof candidate.name) {
            std::string name = candidate.name, wanted = table;
            for (char &c : name)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            for (char &c : wanted)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (name == wanted) {
                entry = candidate;
                found = true;
            }
        }
    return found;
}

std::string LetterText(int32_t letter) {
    // Printable characters other than space stay letters; anything else is a number: 83 gives "S",
    // 32 gives "32".
    return letter > 32 && letter < 127 ? std::string(1, static_cast<char>(letter)) : std::to_string(letter);
}

std::string ColumnFlagsText(int32_t flags) {
    static const struct {
        int32_t bit;
        const char *name;
    } kNames[] = {{OR_COLUMN_HIDE, "HIDE"},
                  {OR_COLUMN_STAR_RECTYPE, "*RECTYPE"},
                  {OR_COLUMN_RECTYPE, "RECTYPE"},
                  {OR_COLUMN_NOSHOW, "NOSHOW"},
                  {OR_COLUMN_RIGHT, "RIGHT"}};
    std::string text;
    // Set bits are named in this table's order and joined by spaces; bits not listed are ignored,
    // and 0 gives "".
    for (const auto &name : kNames)
        if (flags & name.bit)
            text += (text.empty() ? "" : " ") + std::string(name.name);
    return text;
}

} // namespace orxutil
