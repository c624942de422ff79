/*
 * Changes the slots of a slotted data area. Each change keeps Lowest() at the start of the packed
 * entries by adjusting the free count, the count byte and the offsets of every entry stored below
 * the one touched.
 */
#include "slotted_area.h"

#include <cstring>

namespace orx::keyed {

int SlottedArea::Add(const uint8_t *entry, uint32_t size) {
    int slot = 1;
    while (slot <= Count() && Offset(slot) != 0)
        ++slot;
    // The offset comes from the old Lowest, and a new slot takes 2 gap bytes: with Count 3 and
    // Free 100, Lowest is 108, so a 10-byte entry in slot 4 lands at 98 and Free becomes 88.
    const uint32_t offset = Lowest() - size;
    std::memcpy(Data() + offset, entry, size);
    SetOffset(slot, offset);
    uint32_t free = Free() - size;
    if (slot > Count()) {
        block_[kCountByte] = static_cast<uint8_t>(slot);
        free -= 2;
    }
    SetFree(free);
    return slot;
}

void SlottedArea::Remove(int slot, uint32_t size) {
    const uint32_t offset = Offset(slot);
    const uint32_t lowest = Lowest();
    // The entries packed below the removed one move up by size into its place.
    std::memmove(Data() + lowest + size, Data() + lowest, offset - lowest);
    std::memset(Data() + lowest, 0, size);
    for (int s = 1; s <= Count(); ++s)
        if (Offset(s) != 0 && Offset(s) < offset)
            SetOffset(s, Offset(s) + size);
    SetOffset(slot, 0);
    uint32_t free = Free() + size;
    while (Count() > 0 && Offset(Count()) == 0) {
        --block_[kCountByte];
        free += 2;
    }
    SetFree(free);
}

uint32_t SlottedArea::Resize(int slot, int difference) {
    const uint32_t offset = Offset(slot);
    const uint32_t lowest = Lowest();
    uint8_t *data = Data();
    // Growing moves the lower entries down. Until the caller writes them, the grown entry's first
    // difference bytes hold leftover bytes.
    std::memmove(data + lowest - difference, data + lowest, offset - lowest);
    if (difference < 0)
        std::memset(data + lowest, 0, static_cast<size_t>(-difference));
    for (int s = 1; s <= Count(); ++s)
        if (Offset(s) != 0 && Offset(s) < offset)
            SetOffset(s, Offset(s) - difference);
    const uint32_t placed = offset - difference;
    SetOffset(slot, placed);
    SetFree(Free() - difference);
    return placed;
}

} // namespace orx::keyed
