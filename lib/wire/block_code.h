// The run-length encoding of record data in replies: literals of up to 127
// bytes, repeats of up to 111 bytes, runs of 111 to 366 zeros. Senders fall
// back to the raw bytes when the encoding would not be shorter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orx::wire {

// Encodes `length` bytes. Returns the encoded bytes in *out, or false when
// they would be longer than the input (the data then travels raw).
bool EncodeBlock(const uint8_t *input, size_t length, std::vector<uint8_t> *out);

// Decodes into `capacity` bytes at out. Returns the number of bytes made, or
// -1 when the output would not fit, a code is cut short by the end of the
// input, or a code byte is one no encoder makes (0xF1 to 0xFF).
int64_t DecodeBlock(const uint8_t *input, size_t length, uint8_t *out, size_t capacity);

} // namespace orx::wire
