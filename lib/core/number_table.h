// Process-wide tables that turn environments and handles into checked 32-bit
// numbers. A number packs a slot (low 16 bits, 1-based), the slot's
// generation (bits 16..29) and a kind bit (30), so it is never 0 or -1, never
// negative, and a retired or never-issued number is refused without touching
// memory. Pinning an object through its number raises the object's atomic
// pin count under the table's mutex, so that once Retire has returned no new
// pin can be taken: whoever retired the number waits for the pins to drop
// to zero and may then free the object.
#pragma once

#include "platform/thread_annotations.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

namespace orx {

template <class T> class NumberTable {
  public:
    explicit NumberTable(bool kindBit) : kindBit_(kindBit ? kKindBit : 0) {}

    // The new number, or 0 when every slot is taken.
    int32_t Issue(T *object) {
        platform::MutexLock guard(mutex_);
        uint32_t index;
        if (!free_.empty()) {
            index = free_.front(); // the longest-retired slot
            free_.pop_front();
        } else {
            if (slots_.size() >= kMaxSlots)
                return 0;
            index = static_cast<uint32_t>(slots_.size());
            slots_.push_back(Slot{});
        }
        Slot &slot = slots_[index];
        slot.object = object;
        return Compose(index, slot.generation);
    }

    T *Find(int32_t number) const {
        uint32_t index, generation;
        if (!Decompose(number, &index, &generation))
            return nullptr;
        platform::MutexLock guard(mutex_);
        if (index >= slots_.size() || slots_[index].generation != generation)
            return nullptr;
        return slots_[index].object;
    }

    // The object with one more pin, or null as for Find. The caller lowers
    // the pin count (T::pins) when its call is over.
    T *Pin(int32_t number) const {
        uint32_t index, generation;
        if (!Decompose(number, &index, &generation))
            return nullptr;
        platform::MutexLock guard(mutex_);
        if (index >= slots_.size() || slots_[index].generation != generation)
            return nullptr;
        T *object = slots_[index].object;
        if (object)
            object->pins.fetch_add(1, std::memory_order_relaxed);
        return object;
    }

    // True when this call retired the number; false when it was not live
    // (never issued, or retired already by someone else).
    bool Retire(int32_t number) {
        uint32_t index, generation;
        if (!Decompose(number, &index, &generation))
            return false;
        platform::MutexLock guard(mutex_);
        if (index >= slots_.size() || slots_[index].generation != generation || !slots_[index].object)
            return false;
        Slot &slot = slots_[index];
        slot.object = nullptr;
        slot.generation = slot.generation % kMaxGeneration + 1; // 1..kMaxGeneration, never 0
        free_.push_back(index);
        return true;
    }

    // Every live object, in slot order.
    std::vector<T *> Live() const {
        platform::MutexLock guard(mutex_);
        std::vector<T *> live;
        for (const Slot &slot : slots_)
            if (slot.object)
                live.push_back(slot.object);
        return live;
    }

  private:
    static constexpr uint32_t kKindBit = 1u << 30;
    static constexpr uint32_t kMaxSlots = 0xFFFF;
    static constexpr uint32_t kMaxGeneration = 0x3FFF;

    struct Slot {
        T *object = nullptr;
        uint32_t generation = 1;
    };

    int32_t Compose(uint32_t index, uint32_t generation) const {
        return static_cast<int32_t>(kindBit_ | (generation << 16) | (index + 1));
    }

    bool Decompose(int32_t number, uint32_t *index, uint32_t *generation) const {
        uint32_t bits = static_cast<uint32_t>(number);
        if (number <= 0 || (bits & kKindBit) != kindBit_ || (bits & 0xFFFF) == 0)
            return false;
        *index = (bits & 0xFFFF) - 1;
        *generation = (bits >> 16) & kMaxGeneration;
        return true;
    }

    const uint32_t kindBit_;
    mutable platform::Mutex mutex_;
    std::vector<Slot> slots_ ORX_GUARDED_BY(mutex_);
    std::deque<uint32_t> free_ ORX_GUARDED_BY(mutex_);
};

} // namespace orx
