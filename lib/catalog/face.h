// What programs beside the library may ask the catalog beyond the public
// API. Plain data in and out.
#pragma once

#include <orxio/orxio.h>

#include <string>

namespace orx::catalog {

// The file that ORGetColumns(area, source, text2, table, fileSpec) would
// open, found the same way but without changing the work area: a server
// that serves only some folders asks before it lets the call run. Empty
// when area names no work area, the source cannot be read or names a server,
// or the table is not in it.
std::string ColumnsFileFor(ORK_CATALOG area, const char *source, const char *table, const char *fileSpec);

} // namespace orx::catalog
