// The record block that "ReadBlock$" returns: a 16-bit big-endian record
// count, then for each record a 32-bit big-endian length and that many
// bytes. A record of length 0 marks the end of the view's records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orx {

struct RecordSpan {
    size_t offset; // within the block
    size_t length; // 0: the end of the records
};

// Finds the block's records. False when the block is shorter than its
// count and lengths say; nothing past size bytes is read. Bytes after the
// last record are ignored, and so are records after an end mark.
bool ParseRecordBlock(const uint8_t *bytes, size_t size, std::vector<RecordSpan> &records);

} // namespace orx
