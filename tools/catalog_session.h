// The catalog functions for the commands: an environment with its work area,
// and the table and column lists of a dictionary source read out whole.
#pragma once

#include <orxio/orxio.h>

#include <string>
#include <vector>

namespace orxutil {

class CatalogSession {
  public:
    CatalogSession();
    ~CatalogSession();
    CatalogSession(const CatalogSession &) = delete;
    CatalogSession &operator=(const CatalogSession &) = delete;

    // The tables of source; false (with a message on stderr) when the
    // dictionary gives none.
    bool Tables(const char *command, const std::string &source, std::vector<OR_TABLE_INFO> &out);
    // The columns of a table, and its entry; false (with a message) when
    // they cannot be had.
    bool Columns(const char *command, const std::string &source, const std::string &table,
                 std::vector<OR_COLUMN_INFO> &out, OR_TABLE_INFO &entry);

  private:
    ORK_ENV env_ = 0;
    ORK_CATALOG area_ = 0;
};

// Letters and flags in words: "S", "N"...; "HIDE NOSHOW"...
std::string LetterText(int32_t letter);
std::string ColumnFlagsText(int32_t flags);

} // namespace orxutil
