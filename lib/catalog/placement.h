// Where each column of a table lies in a record: its field number and its
// offset within the field.
#pragma once

#include "entries.h"

#include "core/core.h"

#include <vector>

namespace orx::catalog {

// Places the columns in the order they were read. The first keyColumns are
// key columns: field 0 at the running offset; the offset starts again at 0
// after them. Data columns keep a field or offset their definition names
// (a named field and offset become the running ones); the others take the
// running field and offset. A separated column (format "DLZ") moves on to
// the next field, a fixed-position one (format "FSPBCGI") moves the offset
// on by its length. With dropOthers, data columns of any other format are
// passed over (removed).
void PlaceColumns(std::vector<ColumnEntry> &columns, size_t keyColumns, bool dropOthers);

// How many leading columns of an INI section describe the primary key of
// a file built as layout: for an indexed file the first; for a keyed file
// whose key 0 lies in the primary key area, those that start below the
// area's end and name no field or offset of their own.
size_t LeadingKeyColumns(const std::vector<ColumnEntry> &columns, const FileLayout &layout);

} // namespace orx::catalog
