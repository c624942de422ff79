// Blocks of slotted entries (data blocks and dictionary blocks): the free
// byte count, a table of slot offsets, and the entries packed towards the
// end of the block. Changed in a copy and stored back through the cache.
#pragma once

#include "format1.h"

namespace orx::f1 {

struct SlottedBlock {
    uint32_t address = 0;
    std::vector<uint8_t> bytes;

    keyed::SlottedArea Area() { return keyed::SlottedArea(bytes.data()); }
    uint8_t *Data() { return Area().Data(); }
    int Count() { return Area().Count(); }
    int Free() { return static_cast<int16_t>(Area().Free()); }
    void SetFree(int free) { Area().SetFree(static_cast<uint32_t>(free)); }
    uint32_t Offset(int slot) { return Area().Offset(slot); }
    int Lowest() { return 2 * Count() + 2 + Free(); } // where the packed entries begin

    // The caller has checked that the entry fits. Returns the slot.
    int Add(const uint8_t *entry, int size) { return Area().Add(entry, static_cast<uint32_t>(size)); }
    void Remove(int slot, int size) { Area().Remove(slot, static_cast<uint32_t>(size)); }
    // The entry of a slot grows by difference bytes in place; returns its offset.
    uint32_t Resize(int slot, int difference) { return Area().Resize(slot, difference); }
};

// Reads a block of the type as a slotted block; its counts are checked.
SlottedBlock LoadSlottedBlock(Format1Handle &h, uint32_t address, uint8_t type);
void StoreSlottedBlock(Format1Handle &h, const SlottedBlock &block);
// A new block of the type, empty.
SlottedBlock NewSlottedBlock(Format1Handle &h, uint8_t type);

} // namespace orx::f1
