// One record of the workload and the cheap checks that every engine's
// answers are held against.
#pragma once

#include <cstdint>
#include <cstring>

namespace orxbench {

constexpr int kKeyLength = 16;
constexpr int kDataLength = 100;
constexpr int kAltKeyLength = 8; // the first bytes of the data

struct Record {
    uint8_t key[kKeyLength];
    uint8_t data[kDataLength];
};

// Order-independent: scans in different key orders sum to the same value.
inline uint64_t RecordChecksum(const uint8_t *key, const uint8_t *data) {
    uint64_t sum = 0, word = 0;
    for (int i = 0; i < kKeyLength; i += 8) {
        std::memcpy(&word, key + i, 8);
        sum = (sum ^ word) * 0x9E3779B97F4A7C15ull;
    }
    for (int i = 0; i + 8 <= kDataLength; i += 8) {
        std::memcpy(&word, data + i, 8);
        sum = (sum ^ word) * 0x9E3779B97F4A7C15ull;
    }
    uint32_t tail = 0;
    std::memcpy(&tail, data + kDataLength - 4, 4);
    return (sum ^ tail) * 0xC2B2AE3D27D4EB4Full;
}

} // namespace orxbench
