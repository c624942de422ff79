/*
 * Turns record data into run-length tokens and back. A byte below 0x80 is a literal count followed
 * by that many bytes. 0x80 + n repeats the next byte n times. 0xF0 e gives 111 + e zero bytes. A
 * leading 0xF1 marks data stored as it is. Compression switches to that plain form once the tokens
 * grow as long as the input. Decoding checks every token against both the end of the input and the
 * room left in the output.
 */
#include "compression.h"

#include "byte_order.h"

#include <algorithm>
#include <cstring>

namespace orx::keyed {
namespace {

// 0x80 + 111 is 0xEF, the last run token below 0xF0.
constexpr size_t kLongestRun = 111; // one 0x80 + c token
// A literal count must stay below 0x80 to be told apart from a run token.
constexpr size_t kLongestLiteral = 127;

// A run needs three equal bytes. A run token costs two bytes, so shorter repeats stay in literals.
bool StartsRun(const uint8_t *data, size_t length, size_t i) {
    return i + 2 < length && data[i] == data[i + 1] && data[i] == data[i + 2];
}

void EmitRun(std::vector<uint8_t> &out, uint8_t byte, size_t run) {
    // Long zero runs use 0xF0 e, which covers 111 + e bytes, up to 366 per token. For example, 400
    // zeros give F0 FF (366 zeros), then A2 00 for the remaining 34.
    if (byte == 0 && run > kLongestRun) {
        while (run > kLongestRun) {
            size_t extra = std::min<size_t>(run - kLongestRun, 255);
            out.push_back(0xF0);
            out.push_back(static_cast<uint8_t>(extra));
            run -= kLongestRun + extra;
        }
    } else {
        // For example, 250 bytes of 'A' give two EF 'A' tokens, then 9C 'A' for the remaining 28.
        while (run > kLongestRun) {
            out.push_back(static_cast<uint8_t>(0x80 + kLongestRun));
            out.push_back(byte);
            run -= kLongestRun;
        }
    }
    if (run > 0) {
        out.push_back(static_cast<uint8_t>(0x80 + run));
        out.push_back(byte);
    }
}

// Copies and fills of any length, by whole 16- or 8-byte pieces where the
// length allows: the last piece may overlap the one before it, so nothing
// is written past to + count and nothing read past from + count.
template <size_t N> void Move(uint8_t *to, const uint8_t *from) { std::memcpy(to, from, N); }

void CopyShort(uint8_t *to, const uint8_t *from, size_t count) {
    if (count > 16) {
        // The loop leaves 1 to 16 bytes, and the last move covers exactly the final 16. For count
        // 20, the moves cover bytes 0-15 and then 4-19.
        for (size_t at = 0; at + 16 < count; at += 16)
            Move<16>(to + at, from + at);
        Move<16>(to + count - 16, from + count - 16);
    } else if (count >= 8) {
        Move<8>(to, from);
        Move<8>(to + count - 8, from + count - 8);
    } else if (count >= 4) {
        Move<4>(to, from);
        Move<4>(to + count - 4, from + count - 4);
    } else if (count > 0) {
        // For count 2 or 3, these three stores cover every byte. For count 1, all three write byte
        // 0.
        to[0] = from[0];
        to[count / 2] = from[count / 2];
        to[count - 1] = from[count - 1];
    }
}

void FillShort(uint8_t *to, uint8_t byte, size_t count) {
    if (count > 16) {
        uint8_t pattern[16];
        std::memset(pattern, byte, sizeof pattern);
        for (size_t at = 0; at + 16 < count; at += 16)
            Move<16>(to + at, pattern);
        Move<16>(to + count - 16, pattern);
        return;
    }
    // Short runs, the most common, take their pattern from a register.
    const uint64_t eight = byte * 0x0101010101010101ull;
    const auto *pattern = reinterpret_cast<const uint8_t *>(&eight);
    if (count >= 8) {
        Move<8>(to, pattern);
        Move<8>(to + count - 8, pattern);
    } else if (count >= 4) {
        Move<4>(to, pattern);
        Move<4>(to + count - 4, pattern);
    } else if (count > 0) {
        to[0] = to[count / 2] = to[count - 1] = byte;
    }
}

} // namespace

std::vector<uint8_t> CompressRecordData(const uint8_t *data, size_t length) {
    std::vector<uint8_t> tokens;
    bool plain = false;
    for (size_t i = 0; i < length && !plain;) {
        if (StartsRun(data, length, i)) {
            size_t run = 3;
            while (i + run < length && data[i + run] == data[i])
                ++run;
            EmitRun(tokens, data[i], run);
            i += run;
        } else {
            // A literal stops before a run and two bytes before the end.
            size_t count = 1;
            while (count < kLongestLiteral && i + count + 2 < length && !StartsRun(data, length, i + count))
                ++count;
            tokens.push_back(static_cast<uint8_t>(count));
            tokens.insert(tokens.end(), data + i, data + i + count);
            i += count;
        }
        // Once the tokens reach the input length, tokenizing stops. For "abcd" the tokens are 2 a
        // b 1 c, five bytes, so the data is stored as 00 05 F1 a b c d.
        plain = tokens.size() >= length;
    }
    // Empty input leaves plain false and yields just the length 00 00, which decodes to 0 bytes.
    std::vector<uint8_t> stored(2);
    if (plain) {
        stored.reserve(length + 3);
        // The stored length counts the 0xF1 marker as well as the data.
        Put16(stored.data(), static_cast<uint16_t>(length + 1));
        stored.push_back(0xF1);
        stored.insert(stored.end(), data, data + length);
        return stored;
    }
    stored.reserve(tokens.size() + 2);
    Put16(stored.data(), static_cast<uint16_t>(tokens.size()));
    stored.insert(stored.end(), tokens.begin(), tokens.end());
    return stored;
}

int32_t DecompressRecordData(const uint8_t *tokens, size_t tokenLength, uint8_t *out, size_t room) {
    // 0xF1 counts as the plain marker only as the first byte. Anywhere later it is rejected below.
    if (tokenLength > 0 && tokens[0] == 0xF1) {
        size_t length = tokenLength - 1;
        if (length > room)
            return kDecompressBeyondRoom;
        std::memcpy(out, tokens + 1, length);
        return static_cast<int32_t>(length);
    }
    // Records are mostly short literals and runs: both are moved eight bytes
    // at a time inside the checked bounds, without a library call each.
    const uint8_t *in = tokens, *const end = tokens + tokenLength;
    uint8_t *at = out, *const limit = out + room;
    while (in < end) {
        const uint8_t token = *in++;
        if (token < 0x80) {
            const size_t count = token;
            // Both bounds are checked before CopyShort, which writes only inside [at, at + count).
            if (count > static_cast<size_t>(end - in))
                return kDecompressInvalid; // literal runs past the stored bytes
            if (count > static_cast<size_t>(limit - at))
                return kDecompressBeyondRoom;
            CopyShort(at, in, count);
            in += count;
            at += count;
        } else if (token <= 0xF0) {
            if (in == end)
                return kDecompressInvalid;
            const uint8_t operand = *in++;
            // For 0xF0, the operand is an extra count and the fill byte is zero. Token 0x80
            // consumes an operand and writes nothing.
            const uint8_t byte = token == 0xF0 ? 0 : operand;
            const size_t count = token == 0xF0 ? operand + kLongestRun : token - 0x80u;
            if (count > static_cast<size_t>(limit - at))
                return kDecompressBeyondRoom;
            FillShort(at, byte, count);
            at += count;
        } else {
            return kDecompressInvalid; // 0xF1 after the start, 0xF2..0xFF
        }
    }
    return static_cast<int32_t>(at - out);
}

} // namespace orx::keyed
