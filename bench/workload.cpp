/*
 * Builds a benchmark workload deterministically from a count and a seed: scrambled 16-digit keys,
 * padded data holding a random alternate-key value, two shuffled orders, a tenth of the records
 * re-filled as updates and a separately drawn tenth marked for removal. AfterUpdates and
 * AfterRemovals replay those changes on copies of the initial records to give the expected
 * contents. ChecksumOf sums the per-record checksums, so expected and actual sets compare
 * regardless of order.
 */
#include "workload.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <random>
#include <string>

namespace orxbench {
namespace {

constexpr uint32_t kAltKeyValues = 4000;
const char *const kCities[] = {"Springfield", "Riverton", "Lakeside", "Fairview", "Greenville", "Oakdale"};

// Fixed-width fields padded with spaces and zeros, as business records are:
// long runs that a run-length coder shortens.
void FillData(uint8_t *data, uint32_t index, uint32_t altValue, uint32_t generation) {
    char text[kDataLength + 1];
    // snprintf writes into a buffer one byte longer than the field, so any text past kDataLength
    // is cut, and only kDataLength bytes, without the NUL, reach data. Example: index 5 with
    // generation 0 gives Oakdale and 185; with generation 1 it gives Springfield, 1194 and
    // "changed".
    std::snprintf(text, sizeof text, "ALT%05u%-30s%-20s%012u%-30s", altValue,
                  ("Customer " + std::to_string(index)).c_str(), kCities[(index + generation) % 6],
                  (index * 37u + generation * 1009u) % 1000000u, generation ? "changed" : "");
    std::memcpy(data, text, kDataLength);
}

// A bijection on 0..10^16-1 spreads the keys over the whole key range.
void FillKey(uint8_t *key, uint32_t index) {
    // The constant is unsigned long long, so the product is taken in 64 bits: even index
    // 4294967295 gives about 1.14e19, below 2^64, before the modulo.
    const unsigned long long scrambled = (index * 2654435761ull + 12345) % 10000000000000000ull;
    char text[kKeyLength + 1];
    std::snprintf(text, sizeof text, "%016llu", scrambled);
    std::memcpy(key, text, kKeyLength);
}

std::vector<uint32_t> Permutation(uint32_t count, std::mt19937_64 &random) {
    std::vector<uint32_t> order(count);
    std::iota(order.begin(), order.end(), 0u);
    std::shuffle(order.begin(), order.end(), random);
    return order;
}

} // namespace

Workload MakeWorkload(uint32_t count, uint64_t seed) {
    // Every draw comes from this one generator in a fixed order: alternate keys, insert order,
    // lookup order, updates, then removals. Changing any step shifts all later values for the same
    // seed.
    std::mt19937_64 random(seed);
    Workload w;
    w.initial.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        FillKey(w.initial[i].key, i);
        FillData(w.initial[i].data, i, static_cast<uint32_t>(random() % kAltKeyValues), 0);
    }
    w.insertOrder = Permutation(count, random);
    w.lookupOrder = Permutation(count, random);
    const uint32_t tenth = count / 10;
    for (uint32_t i : Permutation(count, random)) {
        // The check runs before each update, so count 9 gives tenth 0 and no updates, while count
        // 25 gives 2.
        if (w.updates.size() == tenth)
            break;
        Record changed = w.initial[i];
        FillData(changed.data, i, static_cast<uint32_t>(random() % kAltKeyValues), 1);
        w.updates.push_back(changed);
        w.updated.push_back(i);
    }
    std::vector<uint32_t> removals = Permutation(count, random);
    w.removals.assign(removals.begin(), removals.begin() + tenth);
    return w;
}

std::vector<Record> AfterUpdates(const Workload &w) {
    std::vector<Record> records = w.initial;
    for (size_t i = 0; i < w.updates.size(); ++i)
        records[w.updated[i]] = w.updates[i];
    return records;
}

std::vector<Record> AfterRemovals(const Workload &w) {
    std::vector<Record> records = AfterUpdates(w);
    std::vector<bool> removed(records.size(), false);
    // Records are marked by index rather than erased, so the kept records stay in their original
    // index order.
    for (uint32_t i : w.removals)
        removed[i] = true;
    std::vector<Record> kept;
    for (size_t i = 0; i < records.size(); ++i)
        if (!removed[i])
            kept.push_back(records[i]);
    return kept;
}

uint64_t ChecksumOf(const std::vector<Record> &records) {
    uint64_t sum = 0;
    for (const Record &r : records)
        sum += RecordChecksum(r.key, r.data);
    return sum;
}

} // namespace orxbench
