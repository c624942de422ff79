// Raw read mode: records in the physical order of the data blocks rather than
// in key order.
#include "reads.h"

#include "core/errors.h"

#include <algorithm>

namespace orx::f1 {
namespace {

// Segment and block number of a block address, comparable across segments.
uint64_t PositionOf(const Layout &layout, uint32_t block) {
    int segment;
    int64_t offset;
    SplitAddress(layout, block, &segment, &offset);
    // Packs the segment above the offset, so any block of a later segment compares greater than
    // every block of an earlier one, whatever the offsets.
    return static_cast<uint64_t>(segment) << 32 | static_cast<uint64_t>(offset);
}

// The neighbouring block, across segment files; 0 when there is none.
uint32_t Neighbour(Format1Handle &h, uint32_t block, bool forward) {
    const File &file = h.file();
    const Layout &layout = file.layout;
    int segment;
    int64_t offset;
    SplitAddress(layout, block, &segment, &offset);
    // The segment is carried as segment times 256 added to the offset, the same way each address
    // returned below is built.
    const uint32_t segmentBits = static_cast<uint32_t>(segment) * 256;
    if (forward) {
        const int64_t next = offset + layout.blockSize;
        const int fd = file.segmentFds[segment];
        // Once the next offset reaches the end of this segment's open file and a segment follows
        // (per header byte 248), the walk goes on at the first block of the next segment.
        if (segment < file.header[248] && fd && next >= platform::FileSize(fd))
            return kFirstBlock + static_cast<uint32_t>(segment + 1) * 256;
        return static_cast<uint32_t>(next) + segmentBits;
    }
    if (offset > kFirstBlock)
        return static_cast<uint32_t>(offset - layout.blockSize) + segmentBits;
    if (segment == 0)
        return 0;
    const int previous = segment - 1;
    // The previous segment's file is opened when it has no descriptor yet, since its size gives
    // its last block.
    const int fd = file.segmentFds[previous] ? file.segmentFds[previous] : OpenSegment(h, previous);
    const int64_t size = platform::FileSize(fd);
    // Whole blocks after kFirstBlock; e.g. blockSize 1024 and size kFirstBlock+3072 give 3 blocks,
    // the last at kFirstBlock+2048.
    const int64_t blocks = (size - kFirstBlock) / layout.blockSize;
    if (blocks <= 0)
        return 0;
    return static_cast<uint32_t>(kFirstBlock + (blocks - 1) * layout.blockSize) + static_cast<uint32_t>(previous) * 256;
}

} // namespace

int32_t RawReadModeSlot(Format1Handle &h, int32_t on) {
    File &file = h.file();
    ClearLastRecord(h);
    // Returns the mode as it was before this call: 1 for raw, 0 otherwise.
    const int32_t previous = (file.state & kStateRawRead) ? 1 : 0;
    if (on) {
        if (!file.layout.blockModel)
            RaiseError(h, kErrKeyNumber);
        // With no saved record the walk starts at kFirstBlock with slot 0, so a forward step
        // begins at that block's slot 1.
        if (h.saved.recordAddress == 0) {
            h.saved.recordAddress = kFirstBlock;
            std::fill(h.savedKey.begin(), h.savedKey.end(), 0);
        }
        file.state |= kStateRawRead;
    } else {
        file.state &= ~kStateRawRead;
    }
    return previous;
}

void RawWalk(Format1Handle &h, int delta) {
    const File &file = h.file();
    const Layout &layout = file.layout;
    // The low byte of an address is the slot, the rest is the block.
    uint32_t block = h.saved.recordAddress & ~0xFFu;
    int slot = static_cast<int>(h.saved.recordAddress & 0xFF);
    if (delta == 0) {
        // Slot 0 names no record, so there is nothing to read again.
        if (slot == 0)
            RaiseError(h, kErrInvalidKey);
        ReadRecord(h, -static_cast<int64_t>(h.saved.recordAddress));
        return;
    }
    const bool forward = delta > 0;
    // Each block is visited at most once in either direction.
    for (uint64_t visits = 0; visits <= (uint64_t(1) << 32); ++visits) {
        // PositionOf lets the end test work across segment files.
        if (block < kFirstBlock || PositionOf(layout, block) >= PositionOf(layout, file.EndAddress()))
            RaiseError(h, kErrEndOfFile);
        CacheBuffer &buffer = ReadBlock(h, block, kAnyBlock);
        if (buffer.bytes[0] == kBlockData) {
            // Byte 5 holds the slot count; slot s has a 16-bit entry at 6+2s, and a zero entry is
            // an empty slot.
            const int count = buffer.bytes[5];
            const uint8_t *slots = buffer.bytes.data() + 6;
            int found = 0;
            // Backward starts at min(slot-1, count): with slot 256 set after moving to a previous
            // block of 10 slots, s starts at 10.
            for (int s = forward ? slot + 1 : std::min(slot - 1, count); forward ? s <= count : s >= 1;
                 s += forward ? 1 : -1)
                if (Get16(slots + 2 * s) != 0) {
                    found = s;
                    break;
                }
            if (found) {
                const uint32_t address = block | static_cast<uint32_t>(found);
                ReadRecord(h, -static_cast<int64_t>(address));
                // Moving slot past a continuation part makes the next pass search the same block
                // from there.
                slot = found;
                if (h.records[0][0] & 0x80)
                    continue; // a later part of some record, not a record
                h.saved.recordAddress = address;
                return;
            }
        }
        block = Neighbour(h, block, forward);
        // 0 and 256 make the next block's search start at its first or last slot.
        slot = forward ? 0 : 256;
        if (block == 0)
            RaiseError(h, kErrEndOfFile);
    }
    RaiseError(h, kErrEndOfFile);
}

} // namespace orx::f1
