// The timed phases of the workload, run one after another on one engine.
#pragma once

#include "engine.h"
#include "workload.h"

#include <cstdint>
#include <string>

namespace orxbench {

enum Phase { kInsertEach, kInsertBatch, kLookup, kScanPrimary, kScanAlternate, kUpdate, kRemove, kCompact,
             kScanCompacted, kPhases };

const char *PhaseName(Phase phase);

struct PhaseTime {
    int64_t operations = 0;
    double seconds = 0;
};

struct EngineResult {
    std::string engine;
    PhaseTime phases[kPhases];
    int64_t fileSize = 0;          // after the removals, closed
    int64_t compactedFileSize = 0; // the copy in key order, closed
};

// Stores are named from base. A wrong answer from the engine throws
// std::runtime_error naming the engine, the phase and what was wrong.
EngineResult RunPhases(Engine &engine, const Workload &workload, const std::string &base);

} // namespace orxbench
