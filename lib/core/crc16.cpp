/*
 * Computes a table-driven CRC-16 over a byte buffer; the 256-entry table is built once, on the
 * first call, and then each byte costs one look-up.
 */
#include "crc16.h"

#include <array>

namespace orx {
namespace {

std::array<uint16_t, 256> MakeTable() {
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        uint16_t value = static_cast<uint16_t>(i);
        for (int bit = 0; bit < 8; ++bit)
            value = (value & 1) ? static_cast<uint16_t>((value >> 1) ^ 0xA001) : static_cast<uint16_t>(value >> 1);
        table[i] = value;
    }
    return table;
}

} // namespace

uint16_t Crc16(uint16_t crc, const uint8_t *data, size_t length) {
    static const std::array<uint16_t, 256> table = MakeTable();
    for (size_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ data[i]) & 0xFF]);
    return crc;
}

} // namespace orx
