// Loading records into a keyed file from JSON lines or CSV rows.
#pragma once

#include "data_file.h"

#include <string>

namespace orxutil {

enum class KeyedInput { JsonLines, Csv };

// Inserts every record of standard input; csvHeader: the first CSV row
// names the columns and is skipped.
int LoadKeyedFile(const DataFile &file, const std::string &path, KeyedInput input, bool csvHeader);

} // namespace orxutil
