// What orxutil stat shows of a keyed file: its header and keys in words.
#pragma once

#include "data_file.h"

namespace orxutil {

// Returns 0, or the error number that kept the file from being described.
int32_t PrintFormat1(const DataFile &file);
int32_t PrintFormat2(const DataFile &file);

} // namespace orxutil
