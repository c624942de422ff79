#include "slotted_block.h"

#include "core/errors.h"

#include <cstring>

namespace orx::f1 {

int SlottedBlock::Add(const uint8_t *entry, int size) {
    int slot = 1;
    while (slot <= Count() && Offset(slot) != 0)
        ++slot;
    const int offset = Lowest() - size;
    std::memcpy(Data() + offset, entry, size);
    SetOffset(slot, static_cast<uint32_t>(offset));
    int free = Free() - size;
    if (slot > Count()) {
        bytes[5] = static_cast<uint8_t>(slot);
        free -= 2;
    }
    SetFree(free);
    return slot;
}

void SlottedBlock::Remove(int slot, int size) {
    const uint32_t offset = Offset(slot);
    const int lowest = Lowest();
    std::memmove(Data() + lowest + size, Data() + lowest, offset - lowest);
    std::memset(Data() + lowest, 0, size);
    for (int s = 1; s <= Count(); ++s)
        if (Offset(s) != 0 && Offset(s) < offset)
            SetOffset(s, Offset(s) + size);
    SetOffset(slot, 0);
    int free = Free() + size;
    while (Count() > 0 && Offset(Count()) == 0) {
        --bytes[5];
        free += 2;
    }
    SetFree(free);
}

SlottedBlock LoadSlottedBlock(Format1Handle &h, uint32_t address, uint8_t type) {
    CacheBuffer &buffer = ReadBlock(h, address, type);
    SlottedBlock block{address, buffer.bytes};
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
