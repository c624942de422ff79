// Consistency check of a format-2 file through an open handle: the block
// map, every key tree and the records its entries reach.
#pragma once

#include "format2.h"

#include <string>
#include <vector>

namespace orx::f2 {

// Returns a description of each problem found (an empty list for a sound
// file). Errors that stop a part of the walk are reported as problems too.
std::vector<std::string> CheckFile(Format2Handle &h);

} // namespace orx::f2
