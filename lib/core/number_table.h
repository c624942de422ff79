// Process-wide tables that turn environments and handles into checked 32-bit
// numbers. A number packs a slot (low 16 bits, 1-based), the slot's
// generation (bits 16..29) and a kind bit (30), so it is never 0 or -1, never
// negative, and a retired or never-issued number is refused without touching
// the object.
//
// Every call looks its handle up, so lookups and pins take no lock: slots
// live in chunks that are allocated once and never move or go away, and each
// slot carries its own pin count. A pin raises the slot's count first and
// then checks that the slot still holds the number's generation, dropping
// the count again when it does not. Retire changes the generation first and
// then reads the count (Drain), all sequentially consistent: either the
// pinner sees the new generation and gives up, or the retirer sees the pin
// and waits for it. So once Retire has returned no new pin can be taken, and
// after Drain no pin is left. Only the mutex-held side (Issue, Retire,
// Drain's return of the slot) changes which object a slot holds, and a
// retired slot is handed out again only after its drain, so a closer never
// waits for the calls of the slot's next object.
#pragma once

#include "platform/platform.h"
#include "platform/thread_annotations.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <thread>
#include <vector>

namespace orx {

template <class T> class NumberTable {
  public:
    explicit NumberTable(bool kindBit) : kindBit_(kindBit ? kKindBit : 0) {}
    ~NumberTable() {
        for (auto &chunk : chunks_)
            delete[] chunk.load();
    }
    NumberTable(const NumberTable &) = delete;
    NumberTable &operator=(const NumberTable &) = delete;

    // The new number, or 0 when every slot is taken.
    int32_t Issue(T *object) {
        platform::MutexLock guard(mutex_);
        uint32_t index;
        if (!free_.empty()) {
            index = free_.front(); // the longest-retired slot
            free_.pop_front();
        } else {
            if (used_ >= kMaxSlots)
                return 0;
            index = used_;
            if (index % kChunkSlots == 0)
                chunks_[index / kChunkSlots].store(new Slot[kChunkSlots]);
            ++used_;
        }
        Slot &slot = *SlotAt(index);
        slot.object.store(object);
        return Compose(index, slot.generation.load());
    }

    // The object, unpinned: for callers that know nothing retires it meanwhile.
    T *Find(int32_t number) const {
        const Slot *slot = Live(number);
        return slot ? slot->object.load() : nullptr;
    }

    // The object with one more pin on its slot, or null as for Find. *pins
    // is the count to lower when the call is over.
    T *Pin(int32_t number, std::atomic<int32_t> **pins) const {
        uint32_t index, generation;
        if (!Decompose(number, &index, &generation))
            return nullptr;
        Slot *slot = SlotAt(index);
        if (!slot)
            return nullptr;
        slot->pins.fetch_add(1);
        T *object = slot->generation.load() == generation ? slot->object.load() : nullptr;
        if (!object) {
            slot->pins.fetch_sub(1);
            return nullptr;
        }
        *pins = &slot->pins;
        return object;
    }

    // The object whose number this call retired; null when the number was
    // not live (never issued, or retired already by someone else). Whoever
    // retired a number drains it (below) before the object goes away.
    T *Retire(int32_t number) {
        uint32_t index, generation;
        if (!Decompose(number, &index, &generation))
            return nullptr;
        platform::MutexLock guard(mutex_);
        Slot *slot = SlotAt(index);
        if (!slot || slot->generation.load() != generation)
            return nullptr;
        T *object = slot->object.load();
        if (!object)
            return nullptr;
        slot->generation.store(generation % kMaxGeneration + 1); // 1..kMaxGeneration, never 0
        slot->object.store(nullptr);
        return object;
    }

    // Waits until the calls still pinned on a number that the caller retired
    // have left, then frees its slot for a new number.
    void Drain(int32_t number) {
        uint32_t index, generation;
        if (!Decompose(number, &index, &generation))
            return;
        Slot *slot = SlotAt(index);
        // Calls are short: yield a while, then sleep, until the last one has left.
        for (int spins = 0; slot->pins.load() != 0; ++spins) {
            if (spins < 100)
                std::this_thread::yield();
            else
                platform::SleepMilliseconds(1);
        }
        platform::MutexLock guard(mutex_);
        free_.push_back(index);
    }

  private:
    static constexpr uint32_t kKindBit = 1u << 30;
    static constexpr uint32_t kMaxSlots = 0xFFFF;
    static constexpr uint32_t kMaxGeneration = 0x3FFF;
    static constexpr uint32_t kChunkSlots = 256;

    struct Slot {
        std::atomic<T *> object{nullptr};
        std::atomic<uint32_t> generation{1};
        std::atomic<int32_t> pins{0}; // raised for a moment by a pin that then fails, too
    };

    Slot *SlotAt(uint32_t index) const {
        Slot *chunk = chunks_[index / kChunkSlots].load(std::memory_order_acquire);
        return chunk ? chunk + index % kChunkSlots : nullptr;
    }

    // The slot a number names while the number is live, or null.
    const Slot *Live(int32_t number) const {
        uint32_t index, generation;
        if (!Decompose(number, &index, &generation))
            return nullptr;
        const Slot *slot = SlotAt(index);
        return slot && slot->generation.load() == generation ? slot : nullptr;
    }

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
    std::atomic<Slot *> chunks_[(kMaxSlots + kChunkSlots - 1) / kChunkSlots] = {};
    mutable platform::Mutex mutex_;
    uint32_t used_ ORX_GUARDED_BY(mutex_) = 0; // slots ever handed out
    std::deque<uint32_t> free_ ORX_GUARDED_BY(mutex_);
};

} // namespace orx
