// The INI dictionary: section "*Tables*" names each table and its file, and
// a section per table lists its columns with their definition texts.
#pragma once

#include "entries.h"

#include "core/core.h"

#include <string>
#include <vector>

namespace orx::catalog {

// Reads the tables of the INI dictionary at path (an absolute name) into
// out. False when the section is missing or empty or its names outgrow the
// list's limit (the tables read so far stay in out).
bool ReadIniTables(const std::string &path, std::vector<TableEntry> &out);

// Reads the column definitions of a table's section into out, unplaced.
// False when the names outgrow the list's limit (those read so far stay);
// an empty out means the section lists no columns.
bool ReadIniColumns(const TableEntry &table, std::vector<ColumnEntry> &out);

} // namespace orx::catalog
