// Blocks of slotted entries as both keyed formats lay them out: the count
// byte at block offset 5 is the highest slot in use; the data area after
// the 6-byte block header starts with the free byte count, then slot i's
// entry offset at 2i, then the free gap, then the entries packed from the
// end of the area downwards. Offsets count from the start of the data area.
// A view over a block image: it checks nothing, its callers bound the
// numbers they read before they use them.
#pragma once

#include "byte_order.h"

#include <cstdint>

namespace orx::keyed {

class SlottedArea {
  public:
    static constexpr int kBlockHeader = 6;
    static constexpr int kCountByte = 5;

    explicit SlottedArea(uint8_t *block) : block_(block) {}

    uint8_t *Data() const { return block_ + kBlockHeader; }
    int Count() const { return block_[kCountByte]; }
    uint32_t Free() const { return Get16(Data()); }
    void SetFree(uint32_t free) { Put16(Data(), static_cast<uint16_t>(free)); }
    uint32_t Offset(int slot) const { return Get16(Data() + 2 * slot); }
    void SetOffset(int slot, uint32_t offset) { Put16(Data() + 2 * slot, static_cast<uint16_t>(offset)); }
    uint32_t Lowest() const { return 2 * Count() + 2 + Free(); } // where the packed entries begin

    // Puts an entry into the first empty slot (or a new one, 2 more bytes)
    // just below the others. The caller has checked that it fits. Returns
    // the slot.
    int Add(const uint8_t *entry, uint32_t size);
    // Takes the entry of a slot out and closes the gap; empty slots at the
    // top of the table are dropped from the count.
    void Remove(int slot, uint32_t size);
    // Lets the entry of a slot grow by `difference` bytes (shrink when
    // negative), its end staying where it is: the entries below it move and
    // the bytes given up are zeroed. The caller has checked the room.
    // Returns the entry's new offset.
    uint32_t Resize(int slot, int difference);

  private:
    uint8_t *block_;
};

} // namespace orx::keyed
