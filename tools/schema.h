// The schema file of orxutil create: a format-1 file's layout in JSON.
#pragma once

#include "format1/face.h"

#include <string>

namespace orxutil {

// Reads the schema text into a file description. Returns an empty string, or
// what is wrong with the schema.
std::string ParseSchema(const std::string &text, orx::f1::FilePlan &out);

} // namespace orxutil
