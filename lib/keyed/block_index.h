// A block cache's buffers by block address (or number): an open-addressed
// table of a power-of-two size. Every block a read looks at is first looked
// for here, so a probe takes a multiply and a mask rather than the divide of
// a general hash map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orx::keyed {

template <class Buffer> class BlockIndex {
  public:
    Buffer *Find(uint32_t address) const {
        if (address == 0)
            return zero_;
        if (used_ == 0)
            return nullptr;
        for (size_t i = Home(address);; i = (i + 1) & mask_) {
            if (slots_[i].address == address)
                return slots_[i].buffer;
            if (slots_[i].address == 0)
                return nullptr;
        }
    }

    // Points address at buffer, in place of what it pointed at.
    void Set(uint32_t address, Buffer *buffer) {
        if (address == 0) {
            zero_ = buffer;
            return;
        }
        if ((used_ + 1) * 2 > slots_.size())
            Grow();
        size_t i = Home(address);
        for (; slots_[i].address != 0; i = (i + 1) & mask_)
            if (slots_[i].address == address) {
                slots_[i].buffer = buffer;
                return;
            }
        slots_[i] = Slot{address, buffer};
        ++used_;
    }

    // Removes address; the entries after it in its run move back, so that
    // no probe stops short of them.
    void Erase(uint32_t address) {
        if (address == 0) {
            zero_ = nullptr;
            return;
        }
        if (used_ == 0)
            return;
        size_t hole = Home(address);
        for (; slots_[hole].address != address; hole = (hole + 1) & mask_)
            if (slots_[hole].address == 0)
                return;
        for (size_t next = (hole + 1) & mask_; slots_[next].address != 0; next = (next + 1) & mask_) {
            const size_t home = Home(slots_[next].address);
            // The entry may fill the hole when its home is not in (hole, next].
            if (((next - home) & mask_) >= ((next - hole) & mask_)) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = Slot{};
        --used_;
    }

    void Clear() {
        slots_.assign(slots_.size(), Slot{});
        used_ = 0;
        zero_ = nullptr;
    }

  private:
    struct Slot {
        uint32_t address = 0; // 0: empty
        Buffer *buffer = nullptr;
    };

    // Block addresses share their low bits: the high bits of a
    // multiplicative hash spread them.
    size_t Home(uint32_t address) const {
        return static_cast<size_t>((uint64_t(address) * 0x9E3779B97F4A7C15ull) >> shift_) & mask_;
    }

    void Grow() {
        std::vector<Slot> old;
        old.swap(slots_);
        const size_t size = old.empty() ? 64 : old.size() * 2;
        slots_.assign(size, Slot{});
        mask_ = size - 1;
        shift_ = 64;
        for (size_t s = size; s > 1; s /= 2)
            --shift_;
        used_ = 0;
        for (const Slot &slot : old)
            if (slot.address != 0)
                Set(slot.address, slot.buffer);
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0, used_ = 0;
    int shift_ = 64;
    Buffer *zero_ = nullptr;
};

} // namespace orx::keyed
