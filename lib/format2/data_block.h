// Format-2 data blocks (type 0x80): the slotted layout both keyed formats
// share, with this format's bounds. Pieces are found through their slot and
// checked against the block before anything reads or moves them, so that a
// damaged block gives an error number instead of a read or write outside it.
#pragma once

#include "block_source.h"

#include "keyed/keyed.h"

#include <cstdint>

namespace orx::f2 {

// A data block with this many slots or more takes no new piece.
constexpr int kFullSlotCount = 0xFE;
// Offsets and the free count are 16 bits wide, so in blocks above 64 KiB
// pieces are packed down from the highest offset they can name, and the rest
// of the block stays unused.
constexpr uint32_t kLargestDataArea = 0x10000;

inline uint32_t DataAreaEnd(uint32_t blockSize) {
    return blockSize - kBlockHeader < kLargestDataArea ? blockSize - kBlockHeader : kLargestDataArea;
}
// The fill level published in the block map: 0 (full) to 15 (empty).
inline int FillLevel(uint32_t free, uint32_t blockSize) {
    return static_cast<int>(16 * free / (blockSize - kBlockHeader));
}
// Room in a new data block: the area less its free count.
inline uint32_t NewBlockFree(uint32_t blockSize) { return DataAreaEnd(blockSize) - 2; }

// Where a piece lies in its block (offsets count from the data area). A
// piece is the key byte and key area, the stored data length (bit 0x8000:
// another piece follows), the data as stored, the 4-byte sequence number,
// and the next piece's address when one follows.
struct PieceSpan {
    uint32_t offset = 0;
    uint32_t storedLength = 0; // L
    bool continues = false;
    uint32_t size = 0; // C + L + 7, plus 4 when another piece follows
};

constexpr uint16_t kAnotherPiece = 0x8000;
constexpr uint8_t kContinuationPiece = 0x80;

inline uint32_t PieceSize(uint32_t keyArea, uint32_t storedLength, bool continues) {
    return keyArea + storedLength + 7 + (continues ? 4 : 0);
}

// Reading a data block image without changing it.
inline int CountOf(const uint8_t *block) { return block[kBlockCount]; }
inline uint32_t FreeOf(const uint8_t *block) { return keyed::Get16(block + kBlockHeader); }
inline uint32_t LowestOf(const uint8_t *block) { return 2 * CountOf(block) + 2 + FreeOf(block); }
// The free count and slot table leave room for the pieces inside the area.
inline bool CountsValid(const uint8_t *block, uint32_t blockSize) { return LowestOf(block) <= DataAreaEnd(blockSize); }
// Reads where the piece of a slot (1..count) lies and how long it is. False
// when the slot is empty or the piece's head (key byte, key area, length)
// reaches outside the area; the rest of the piece is bounded by PieceInside.
bool ReadPieceHead(const uint8_t *block, uint32_t blockSize, int slot, uint32_t keyArea, PieceSpan &span);
inline bool PieceInside(const PieceSpan &span, uint32_t blockSize) {
    return span.offset + span.size <= DataAreaEnd(blockSize);
}

// A data block image being changed.
class DataBlock : public keyed::SlottedArea {
  public:
    using SlottedArea::SlottedArea;
};

} // namespace orx::f2
