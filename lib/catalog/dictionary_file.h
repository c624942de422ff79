// The dictionary file "orvalle.ddf": a keyed or indexed file whose records,
// in key order, name the tables.
#pragma once

#include "entries.h"

#include <orxio/orxio.h>

#include <string>
#include <vector>

namespace orx::catalog {

// Reads one dictionary record (as a read returns it) into table; false when
// the record is passed over ("000000" or a "*" in its seventh byte).
bool ReadTableRecord(const uint8_t *record, size_t length, int32_t separator, TableEntry &table);

// Reads the tables of the dictionary file at path, opened in env. False
// when it cannot be opened, is of another type, cannot be read to its end
// or its names outgrow the list's limit (the tables read so far stay).
bool ReadDictionaryFile(ORK_ENV env, const std::string &path, std::vector<TableEntry> &out);

} // namespace orx::catalog
