// The records, the orders they are inserted and looked up in, the records
// changed and removed, and what the file should hold after each step.
#pragma once

#include "record.h"

#include <cstdint>
#include <vector>

namespace orxbench {

struct Workload {
    std::vector<Record> initial;       // as inserted
    std::vector<uint32_t> insertOrder; // a permutation of all records
    std::vector<uint32_t> lookupOrder; // another permutation
    std::vector<Record> updates;       // 10 %: same key, new data and alternate key
    std::vector<uint32_t> updated;     // which records those are, in the same order
    std::vector<uint32_t> removals;    // 10 %, drawn afresh (some were updated)
};

// Deterministic for a given count and seed.
Workload MakeWorkload(uint32_t count, uint64_t seed);

// The records the file holds after the updates and after the removals.
std::vector<Record> AfterUpdates(const Workload &w);
std::vector<Record> AfterRemovals(const Workload &w);

uint64_t ChecksumOf(const std::vector<Record> &records);

} // namespace orxbench
