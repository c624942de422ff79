// Records of a format-2 file and the pieces they are stored in. A record is
// its key byte and key area, its data and its sequence number; a piece
// carries at most the file's maximum data length of it (compressed when the
// file says so), and pieces after the first have bit 0x80 in their key byte
// and the same key area and sequence number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orx::f2 {

// What the header says about records.
struct RecordLayout {
    uint32_t keyArea = 0;       // C, the primary key area (header offset 18)
    uint32_t maxData = 0;       // A, the most data one piece carries (header offset 8)
    bool compressed = false;    // header offset 50 bit 0x01
    bool publishLevels = false; // header offset 50 bit 0x08: new blocks show their level at once

    // K: a piece as read (key byte, area, length, data) must fit it.
    uint32_t RecordBuffer() const {
        const uint32_t k = maxData + keyArea + 11 + (compressed ? 1 : 0);
        return k < 5 ? 9 : k;
    }
    // Pieces a record of n data bytes takes: at least one.
    size_t PieceCount(size_t n) const { return n <= maxData || maxData == 0 ? 1 : (n + maxData - 1) / maxData; }
};

struct Record {
    std::vector<uint8_t> area; // key byte (low 7 bits: the key value's length), then C bytes
    std::vector<uint8_t> data;
    uint32_t sequence = 0;
};

// One piece as fetched: its part of the data, decompressed.
struct Piece : Record {
    uint32_t next = 0; // the next piece's address, 0 for the last
};

// The stored bytes of piece p of a record (next: the address of the piece
// after it, 0 for none). Data that the length field cannot hold gives an
// empty result.
std::vector<uint8_t> PieceBytes(const RecordLayout &layout, const Record &record, size_t p, uint32_t next);

} // namespace orx::f2
