// Loading records into a keyed file from JSON lines.
#pragma once

#include "data_file.h"

#include <string>

namespace orxutil {

int LoadKeyedFile(const DataFile &file, const std::string &path);

} // namespace orxutil
