// Record compression of the keyed formats: run-length tokens behind a 16-bit
// big-endian length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orx::keyed {

// The stored form of data: the 16-bit length n', then n' bytes of tokens, or
// 0xF1 and the data itself when tokens would not be shorter.
std::vector<uint8_t> CompressRecordData(const uint8_t *data, size_t length);

enum DecompressResult : int32_t {
    kDecompressBeyondRoom = -1, // output would exceed the room
    kDecompressInvalid = -2,    // an invalid token
};

// Decodes n' token bytes (the stored form without its length) into out, which
// holds room bytes. Returns the decoded length, or a DecompressResult.
int32_t DecompressRecordData(const uint8_t *tokens, size_t tokenLength, uint8_t *out, size_t room);

} // namespace orx::keyed
