// Raw read mode: records in the order of their addresses, walking the data
// blocks that the block map lists, slot by slot, passing over empty slots
// and the pieces that continue a record.
#include "format2.h"

#include "core/errors.h"

namespace orx::f2 {
namespace {

// The next data block from a logical block in a direction, by the map's
// entries; 0 when the map has none there.
uint32_t NextDataBlock(Format2Handle &h, uint32_t from, int direction) {
    File &file = h.file();
    const uint32_t entries = file.layout.mapEntries;
    const uint64_t end = uint64_t(file.DirectoryLength()) * entries;
    for (int64_t block = int64_t(from) + direction; block >= 1 && uint64_t(block) <= end; block += direction) {
        if ((block - 1) % entries < kFirstEntry)
            continue;
        const uint8_t state = MapEntry(h, static_cast<uint32_t>(block), false)[0];
        if (IsDataState(state))
            return static_cast<uint32_t>(block);
    }
    return 0;
}

} // namespace

void RawStep(Format2Handle &h, int direction) {
    if (h.layout().maxDataLength == 0) // records without data have no blocks to walk
        RaiseError(h, kErrEndOfFile);
    uint32_t block = h.current.record >> 8;
    int slot = static_cast<int>(h.current.record & 0xFF);
    if (block == 0) {
        if (direction < 0)
            RaiseError(h, kErrEndOfFile);
        block = NextDataBlock(h, kFirstEntry, 1);
        if (block == 0)
            RaiseError(h, kErrEndOfFile);
        slot = 0;
    }
    if (direction == 0) {
        if (slot == 0)
            RaiseError(h, kErrInvalidKey);
    } else {
        for (;;) {
            const uint8_t *image = h.blocks.Read(block, kDataBlock);
            const int count = image[kBlockCount] < 255 ? image[kBlockCount] : 255;
            const uint32_t area = h.layout().blockSize - kBlockHeader;
            slot += direction;
            while (slot >= 1 && slot <= count &&
                   (uint32_t(2 * slot + 2) > area || keyed::Get16(image + kBlockHeader + 2 * slot) == 0))
                slot += direction;
            if (slot < 1 || slot > count) {
                block = NextDataBlock(h, block, direction);
                if (block == 0)
                    RaiseError(h, kErrEndOfFile);
                slot = direction > 0 ? 0 : h.blocks.Read(block, kDataBlock)[kBlockCount] + 1;
                continue;
            }
            Piece piece;
            const int32_t result = h.storage->Fetch(block << 8 | static_cast<uint32_t>(slot), false, piece);
            if (result != kErrOkay)
                RaiseError(h, result);
            if (!(piece.area[0] & kContinuationPiece))
                break;
        }
    }
    const uint32_t address = block << 8 | static_cast<uint32_t>(slot);
    if (const int32_t result = h.storage->Read(address, true, h.record))
        RaiseError(h, result);
    h.current.record = address;
    h.current.node = 0;
    h.current.index = 0;
}

} // namespace orx::f2
