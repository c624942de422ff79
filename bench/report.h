// The results of one run as Markdown tables: rates per engine and phase, and
// orxio's rates divided by each peer's.
#pragma once

#include "phases.h"

#include <cstdio>
#include <vector>

namespace orxbench {

void PrintReport(std::FILE *out, const std::vector<EngineResult> &results);

} // namespace orxbench
