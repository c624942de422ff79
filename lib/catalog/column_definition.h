// The column definition text of an INI dictionary: items of a keyword, an
// optional operator and a value, separated by spaces or commas.
#pragma once

#include "entries.h"

#include <string>

namespace orx::catalog {

// Applies every item of text to column, which starts as a new column does
// (type S, format D). Items that match no keyword are ignored.
void ApplyColumnDefinition(const std::string &text, ColumnEntry &column);

// The keyword a word stands for (upper case), or null: at least three
// characters, of which the first four at most are compared.
const char *MatchKeyword(const std::string &word);

} // namespace orx::catalog
