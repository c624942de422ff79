// Blocks of slotted entries (data blocks and dictionary blocks): the free
// byte count, a table of slot offsets, and the entries packed towards the
// end of the block. Changed in a copy and stored back through the cache.
#pragma once

#include "format1.h"

namespace orx::f1 {

struct SlottedBlock {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;

    uint8_t *Data() { return bytes.data() + 6; }
    int Count() const { return bytes[5]; }
    int Free() { return static_cast<int16_t>(Get16(Data())); }
    void SetFree(int free) { Put16(Data(), static_cast<uint16_t>(free)); }
    uint32_t Offset(int slot) { return Get16(Data() + 2 * slot); }
    void SetOffset(int slot, uint32_t offset) { Put16(Data() + 2 * slot, static_cast<uint16_t>(offset)); }
    int Lowest() { return 2 * Count() + 2 + Free(); } // where the packed entries begin

    // Puts an entry into the first free slot (or a new one) just below the
    // others. The caller has checked that it fits. Returns the slot.
    int Add(const uint8_t *entry, int size);
    // Takes the entry of a slot out, closing the gap; trailing free slots
    // are dropped from the count.
    void Remove(int slot, int size);
};

// Reads a block of the type as a slotted block; its counts are checked.
SlottedBlock LoadSlottedBlock(Format1Handle &h, uint32_t address, uint8_t type);
void StoreSlottedBlock(Format1Handle &h, const SlottedBlock &block);
// A new block of the type, empty.
SlottedBlock NewSlottedBlock(Format1Handle &h, uint8_t type);

} // namespace orx::f1
