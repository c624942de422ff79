// Dumping a keyed file: every record in the order of one key, or in the
// physical order of its data blocks.
#pragma once

#include "data_file.h"
#include "record_format.h"

namespace orxutil {

// key: 1 = the primary key, 2.. the alternate keys; raw: physical order.
int DumpKeyedFile(const DataFile &file, int type, RecordFormat format, int key, bool raw);

} // namespace orxutil
