// Record data in replies (reads, bulk reads, whole files): int32 C, then C
// bytes in the block encoding, or C = -1 and the raw bytes, whose count the
// reply gives elsewhere.
#pragma once

#include "frame.h"

#include <cstddef>
#include <cstdint>

namespace orx::wire {

constexpr int32_t kRawData = -1;

// Writes int32 C and the `length` bytes encoded as a counted field, or -1
// and a counted field of the first rawLength bytes (the whole buffer the
// data lies in, for some replies) when encoding does not pay.
void PutRecordData(FrameWriter &out, const uint8_t *data, size_t length, size_t rawLength);
inline void PutRecordData(FrameWriter &out, const uint8_t *data, size_t length) {
    PutRecordData(out, data, length, length);
}

// Reads what PutRecordData wrote into `capacity` bytes at out. Returns the
// number of bytes made; a field that does not fit, or encoded bytes that do
// not decode within capacity, throw MalformedFrame.
size_t ReadRecordData(FrameReader &in, uint8_t *out, size_t capacity);

} // namespace orx::wire
