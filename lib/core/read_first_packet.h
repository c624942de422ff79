// The request packet of a first restricted read: the conditions to store and
// the key to position on, as 16-bit big-endian numbers and counted texts.
#pragma once

#include "restrict.h"

#include <cstddef>
#include <cstdint>
#include <limits>

namespace orx {

struct PacketRestriction {
    uint16_t field;
    uint16_t offset;
    uint16_t maxLength;
    uint16_t op;
    uint16_t decimals;
    uint16_t valueLength;
    const uint8_t *value; // inside the packet
};

struct ReadFirstRequest {
    int count = 0; // conditions, stored in slots 0 .. count - 1
    PacketRestriction restrictions[kRestrictionSlots] = {};
    uint16_t keyLength = 0;
    uint16_t keyNumber = 0;
    const uint8_t *key = nullptr; // inside the packet
};

// The length of a packet whose size is not known: it is read by its own
// counts alone, each byte at most once and none past what they describe.
constexpr size_t kUnsizedPacket = std::numeric_limits<size_t>::max();

// Reads a packet of length bytes: 0, or error 7 when a count or length in it
// asks for bytes beyond its end, or for more conditions than a handle has
// slots. Bytes after the seek key are not looked at. The request points into
// the packet.
int32_t ParseReadFirstPacket(const uint8_t *packet, size_t length, ReadFirstRequest &request);

} // namespace orx
