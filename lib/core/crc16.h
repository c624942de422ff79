#pragma once

#include <cstddef>
#include <cstdint>

namespace orx {

// CRC-16 with the reflected polynomial 0xA001 (the CRC-16/ARC table), from a
// caller-given start value, without a final XOR.
uint16_t Crc16(uint16_t start, const uint8_t *data, size_t length);

} // namespace orx
