// What an engine's scan handed back: how many records, their checksum, and
// whether they came in the order of the key that was scanned.
#pragma once

#include "record.h"

#include <cstdint>
#include <cstring>

namespace orxbench {

enum class KeyOrder { Primary, Alternate };

class ScanCheck {
public:
    explicit ScanCheck(KeyOrder order) : order_(order) {}

    // Engines call this once per record, in the order they return them.
    void Add(const uint8_t *key, const uint8_t *data) {
        const uint8_t *sortKey = order_ == KeyOrder::Primary ? key : data;
        const int length = order_ == KeyOrder::Primary ? kKeyLength : kAltKeyLength;
        if (count_ > 0) {
            const int c = std::memcmp(previous_, sortKey, length);
            // Primary keys are unique, alternate keys may repeat.
            if (c > 0 || (c == 0 && order_ == KeyOrder::Primary))
                inOrder_ = false;
        }
        std::memcpy(previous_, sortKey, length);
        checksum_ += RecordChecksum(key, data);
        ++count_;
    }

    int64_t count() const { return count_; }
    uint64_t checksum() const { return checksum_; }
    bool inOrder() const { return inOrder_; }

private:
    KeyOrder order_;
    uint8_t previous_[kKeyLength] = {};
    int64_t count_ = 0;
    uint64_t checksum_ = 0;
    bool inOrder_ = true;
};

} // namespace orxbench
