// What orxutil stat shows of a format-1 file: its header and keys in words.
#pragma once

#include "data_file.h"

namespace orxutil {

void PrintFormat1(const DataFile &file);

} // namespace orxutil
