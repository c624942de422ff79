/*
 * Locates a data piece from its slot and decodes its length field, bounding only the piece's head
 * against the data area.
 */
#include "data_block.h"

namespace orx::f2 {

bool ReadPieceHead(const uint8_t *block, uint32_t blockSize, int slot, uint32_t keyArea, PieceSpan &span) {
    const uint8_t *data = block + kBlockHeader;
    span.offset = keyed::Get16(data + 2 * slot);
    if (span.offset == 0 || span.offset + keyArea + 3 > DataAreaEnd(blockSize))
        return false;
    const uint16_t field = keyed::Get16(data + span.offset + 1 + keyArea);
    // Bit 0x8000 flags a following piece; the rest is the stored length.
    span.storedLength = field & ~kAnotherPiece;
    span.continues = (field & kAnotherPiece) != 0;
    span.size = PieceSize(keyArea, span.storedLength, span.continues);
    return true;
}

} // namespace orx::f2
