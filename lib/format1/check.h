// Consistency check of a format-1 file through an open handle: every key
// tree and every record it reaches.
#pragma once

#include "format1.h"

#include <string>
#include <vector>

namespace orx::f1 {

// Walks every key tree and record. Returns a description of each problem
// found (an empty list for a sound file). Errors that stop the walk of a key
// are reported as problems too.
std::vector<std::string> CheckFile(Format1Handle &h);

} // namespace orx::f1
