// Reading a dictionary's table list and finding the file a table's columns
// are read from: shared by the catalog functions and by the face that tells
// a server which file a column request would open.
#pragma once

#include "entries.h"

#include <string>
#include <vector>

namespace orx::catalog {

// Reads the tables of a dictionary source into tables: an INI dictionary
// when the name contains ".ini" (any case), else a dictionary file when it
// contains "orvalle.ddf"; false for any other name or when reading fails
// (tables keeps what was read). env opens the dictionary file.
bool ReadTables(int32_t env, const std::string &source, std::vector<TableEntry> &tables);

// The entry named table (its first 63 characters, compared without case).
TableEntry *FindTable(std::vector<TableEntry> &tables, const char *table);

// The file a table's columns come from: the entry's own, or fileSpec (when
// not empty) taken relative to the folder of the dictionary source.
std::string ColumnsFile(const TableEntry &entry, const char *fileSpec, const std::string &dictionary);

} // namespace orx::catalog
