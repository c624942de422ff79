/*
 * Reads a block through the cache into a copy, checks that its free count and entry start fit the
 * block, and writes the changed copy back to the cache, marking it dirty.
 */
#include "slotted_block.h"

#include "core/errors.h"

#include <cstring>

namespace orx::f1 {

SlottedBlock LoadSlottedBlock(Format1Handle &h, uint32_t address, uint8_t type) {
    CacheBuffer &buffer = ReadBlock(h, address, type);
    SlottedBlock block{address, buffer.bytes};
    // A new empty block passes exactly: with blockSize 512 its free count is 504, so Lowest is
    // 2*0+2+504 = 506, the limit.
    if (block.Free() < 0 || block.Lowest() > static_cast<int>(h.blockSize) - 6)
        RaiseError(h, kErrOffset);
    return block;
}

void StoreSlottedBlock(Format1Handle &h, const SlottedBlock &block) {
    CacheBuffer &buffer = ReadBlock(h, block.address, kAnyBlock);
    buffer.bytes = block.bytes;
    buffer.dirty = true;
}

SlottedBlock NewSlottedBlock(Format1Handle &h, uint8_t type) {
    CacheBuffer &fresh = AllocateBlock(h, type);
    SlottedBlock block{fresh.address, fresh.bytes};
    block.SetFree(static_cast<int>(h.blockSize) - 8);
    return block;
}

} // namespace orx::f1
