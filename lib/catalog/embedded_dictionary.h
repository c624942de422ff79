// The dictionary records a keyed file carries inside itself, read with
// ORK_dict: column records as lists of counted items.
#pragma once

#include "entries.h"

#include <orxio/orxio.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orx::catalog {

// Reads one dictionary record into column; false when the record describes
// no column (its first item is not a column mark).
bool ReadColumnRecord(const uint8_t *bytes, size_t length, ColumnEntry &column);

// The columns of the file open on h, placed: key columns from the records
// before the first (read backwards), then data columns. Returns false when
// their names outgrow the column list's limit (the columns read so far
// stay in out).
bool ReadEmbeddedColumns(ORK_HANDLE h, std::vector<ColumnEntry> &out);

} // namespace orx::catalog
