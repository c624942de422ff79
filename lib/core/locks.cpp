/*
 * Takes and releases byte-range locks placed by LockPosition far past the file data. These are a
 * header lock, whose read-only or writer hold is tracked in bits of the file's shared state word,
 * and record locks. A file control block has at most one record lock in hand; LockRecord gives it
 * up before taking another, and KeepRecordLock moves it into a chain of fixed-capacity blocks
 * ordered by ordinal and indexed by offset in keptIndex. Releasing kept locks goes through the
 * lock in hand, which is saved and restored around it. Refused locks are first retried soon, with
 * yields and then short naps, and then in millisecond steps until a time or try limit gives busy.
 */
#include "locks.h"

#include "errors.h"

namespace orx {
namespace {

// Only these types keep locks beyond a call. For other types, keeping or releasing kept locks
// raises bad file type, and LockRecord skips the kept check.
bool HasKeptList(const Handle &h) {
    return h.type == kTypeFormat1 || h.type == kTypeIndexed || h.type == kTypeFormat2;
}

void RequireKeptList(Handle &h) {
    if (!HasKeptList(h))
        RaiseError(h, kErrBadFileType);
}

bool TryLock(const Handle &h, int64_t offset, int64_t length) {
    return platform::TryLockRange(h.fcb->fd, LockPosition(*h.fcb, offset), static_cast<uint64_t>(length));
}

} // namespace

uint64_t LockPosition(const FileControlBlock &fcb, int64_t offset) {
    // Only the low 32 bits of the offset are used. Offset 0x1234 locks at 0x80001234, or at
    // 0x8000000000001234 with largeFileLocks.
    uint32_t low = static_cast<uint32_t>(offset);
    if (fcb.largeFileLocks)
        return (0x80000000ULL << 32) | low;
    return low | 0x80000000u;
}

int LockRange(Handle &h, int64_t offset, int64_t length, LockKind kind) {
    std::atomic<uint32_t> &state = h.fcb->state;
    const bool readOnly = h.mode & kModeReadOnly;
    // A read-only handle finding either hold, or a writer finding a writer hold, returns 0 without
    // another platform lock.
    if (kind == LockKind::Header) {
        if (readOnly && (state & (kStateHeaderHeldReadOnly | kStateHeaderHeldWriter)))
            return 0;
        if (!readOnly && (state & kStateHeaderHeldWriter))
            return 0;
        // A writer finding a read-only hold gives it up first, which also clears both bits, and
        // then tries for the range as a writer.
        if (!readOnly && (state & kStateHeaderHeldReadOnly))
            UnlockRange(h, offset, length, LockKind::Header);
    }
    // Record locks skip the state bookkeeping and go straight to the platform try.
    if (!TryLock(h, offset, length))
        return 1;
    if (kind == LockKind::Header)
        state |= readOnly ? kStateHeaderHeldReadOnly : kStateHeaderHeldWriter;
    return 0;
}

int UnlockRange(Handle &h, int64_t offset, int64_t length, LockKind kind) {
    std::atomic<uint32_t> &state = h.fcb->state;
    if (kind == LockKind::Header) {
        // Unlocking a header that is not marked held returns 0 without a platform call, so a
        // second unlock does nothing.
        if (!(state & (kStateHeaderHeldReadOnly | kStateHeaderHeldWriter)))
            return 0;
        state &= ~(kStateHeaderHeldReadOnly | kStateHeaderHeldWriter);
    }
    return platform::UnlockRange(h.fcb->fd, LockPosition(*h.fcb, offset), static_cast<uint64_t>(length)) ? 0 : 1;
}

int32_t LockRecord(Handle &h, int64_t offset, int64_t length) {
    FileControlBlock &fcb = *h.fcb;
    // A second request for the record already in hand keeps it; only the offset is compared, not
    // the length.
    if (fcb.lockInHand.length != 0 && fcb.lockInHand.offset == offset)
        return 0;
    // At most one record lock is in hand, so the old one is unlocked even when the new request
    // then takes nothing.
    ReleaseRecordLock(h);
    // With kLockOnlyWhenAsked set, only calls that asked for locks get one; the others return 0
    // with nothing in hand.
    if ((h.env->lockBehaviour & kLockOnlyWhenAsked) && !h.callAskedLocks)
        return 0;
    // A kept record is already locked by this file, so no second lock is taken and none is put in
    // hand.
    if (HasKeptList(h) && IsKept(fcb, offset))
        return 0;
    auto locked = [&] { return LockRange(h, offset, length, LockKind::Record) == 0; };
    if (!locked()) {
        if (h.env->lockBehaviour & kLockNoWaitRecord)
            return kErrBusy;
        if (!RetrySoon(locked)) {
            // Back off 10, 20, 40, then every 80 ms, for at most 60 seconds.
            const int64_t firstRefusal = platform::MonotonicSeconds();
            // Delays run 10, 20, 40, 80, 80 ms and so on. The 60-second limit is checked only
            // after a refusal, so the wait can run slightly past it.
            uint32_t delay = 10;
            platform::SleepMilliseconds(delay);
            while (!locked()) {
                if (platform::MonotonicSeconds() - firstRefusal > 60)
                    return kErrBusy;
                if (delay < 80)
                    delay *= 2;
                platform::SleepMilliseconds(delay);
            }
        }
    }
    // Only a lock taken here becomes the lock in hand; the early returns above leave the hand
    // empty.
    fcb.lockInHand = RecordLock{offset, length};
    return 0;
}

void LockRecordOrRaise(Handle &h, int64_t offset) {
    // LockRecord returns no error other than busy, so only busy needs raising.
    if (LockRecord(h, offset, 1) == kErrBusy)
        RaiseError(h, kErrBusy);
}

void ReleaseRecordLock(Handle &h) {
    RecordLock &inHand = h.fcb->lockInHand;
    if (inHand.length != 0)
        UnlockRange(h, inHand.offset, inHand.length, LockKind::Record);
    // The hand is cleared whether or not the unlock succeeded.
    inHand = RecordLock{};
}

void KeepRecordLock(Handle &h) {
    RequireKeptList(h);
    FileControlBlock &fcb = *h.fcb;
    if (fcb.lockInHand.length != 0) {
        // keptRoom points at the lowest-ordinal block known to have room. Walking forward over
        // full blocks from there finds the first free slot, or appends a new block.
        KeptLockBlock *block = fcb.keptRoom ? fcb.keptRoom : &fcb.keptLocks;
        while (block->count == KeptLockBlock::kCapacity) {
            if (!block->next) {
                block->next = std::make_unique<KeptLockBlock>();
                block->next->previous = block;
                block->next->ordinal = block->ordinal + 1;
            }
            block = block->next.get();
        }
        fcb.keptRoom = block;
        block->offsets[block->count] = fcb.lockInHand.offset;
        block->lengths[block->count] = fcb.lockInHand.length;
        // keptIndex is a multimap, so an offset kept twice has two entries, and releasing by
        // offset frees the earlier one.
        fcb.keptIndex.emplace(fcb.lockInHand.offset, KeptLockPlace{block, block->count});
        ++block->count;
        fcb.lockInHand = RecordLock{};
    }
    // The pass counter rises even when nothing was in hand to keep.
    h.env->passCounter.fetch_add(1);
}

namespace {

// The index entry of the kept lock at `slot` of `block`.
std::unordered_multimap<int64_t, KeptLockPlace>::iterator FindPlace(FileControlBlock &fcb, KeptLockBlock *block,
                                                                    int slot) {
    // Several entries may share an offset, so the one naming this exact block and slot is picked.
    auto [first, last] = fcb.keptIndex.equal_range(block->offsets[slot]);
    for (auto it = first; it != last; ++it)
        if (it->second.block == block && it->second.slot == slot)
            return it;
    return fcb.keptIndex.end();
}

// Releases one kept lock. The block's last entry fills the gap; a block other
// than the first that becomes empty is freed.
void ReleaseKeptAt(Handle &h, std::unordered_multimap<int64_t, KeptLockPlace>::iterator place) {
    FileControlBlock &fcb = *h.fcb;
    KeptLockBlock *block = place->second.block;
    const int slot = place->second.slot;
    fcb.keptIndex.erase(place);
    // The kept lock is put in hand so that ReleaseRecordLock unlocks it and empties the hand;
    // callers restore their own lock in hand afterwards.
    fcb.lockInHand = RecordLock{block->offsets[slot], block->lengths[slot]};
    ReleaseRecordLock(h);
    const int last = --block->count;
    if (slot != last) {
        // The moved entry's index is found while its offset still sits at last, and is then
        // pointed at its new slot.
        FindPlace(fcb, block, last)->second.slot = slot;
        block->offsets[slot] = block->offsets[last];
        block->lengths[slot] = block->lengths[last];
    }
    KeptLockBlock *room = fcb.keptRoom ? fcb.keptRoom : &fcb.keptLocks;
    // A gap in an earlier block moves keptRoom back so the next keep fills that gap first.
    if (block->ordinal < room->ordinal)
        fcb.keptRoom = block;
    // The first block is a member of the file control block and is never freed. An emptied later
    // block is unlinked, and keptRoom moves to its predecessor if it pointed there.
    if (block->count == 0 && block->previous) {
        KeptLockBlock *previous = block->previous;
        if (fcb.keptRoom == block)
            fcb.keptRoom = previous;
        if (block->next)
            block->next->previous = previous;
        previous->next = std::move(block->next); // frees the empty block
    }
}

} // namespace

void ReleaseKeptLocks(Handle &h, int64_t offset) {
    RequireKeptList(h);
    FileControlBlock &fcb = *h.fcb;
    // Releases pass through the lock in hand, so it is saved here and put back at the end.
    const RecordLock remembered = fcb.lockInHand;
    if (offset != -1) {
        // When the lock in hand is for this offset, the kept entries for that offset stay as they
        // are.
        if (remembered.length != 0 && remembered.offset == offset)
            return;
        // The first entry in chain order, as a walk of the chain would find it.
        auto [first, last] = fcb.keptIndex.equal_range(offset);
        auto earliest = first;
        for (auto it = first; it != last; ++it)
            if (it->second.block->ordinal < earliest->second.block->ordinal ||
                (it->second.block == earliest->second.block && it->second.slot < earliest->second.slot))
                earliest = it;
        // An offset that is not kept gives an empty range, and nothing is released.
        if (earliest != last)
            ReleaseKeptAt(h, earliest);
        fcb.lockInHand = remembered;
        return;
    }
    for (KeptLockBlock *block = &fcb.keptLocks; block; block = block->next.get()) {
        // i is not advanced: each step releases slot i and moves the block's last entry into it,
        // until the count reaches 0.
        for (int i = 0; i < block->count;) {
            fcb.lockInHand = RecordLock{block->offsets[i], block->lengths[i]};
            ReleaseRecordLock(h);
            --block->count;
            block->offsets[i] = block->offsets[block->count];
            block->lengths[i] = block->lengths[block->count];
        }
    }
    // Each block freed here has already handed over its next, so no chain of destructors runs
    // nested inside another.
    while (fcb.keptLocks.next) // every block but the first, one at a time
        fcb.keptLocks.next = std::move(fcb.keptLocks.next->next);
    fcb.keptIndex.clear();
    fcb.keptRoom = nullptr;
    fcb.lockInHand = remembered;
}

void LeaveHeaderTakes(Handle &h, int *takes, int leaves) ORX_NO_THREAD_SAFETY_ANALYSIS {
    ReleaseRecordLock(h);
    *takes -= leaves;
    for (int i = 0; i < leaves; ++i)
        LeaveFile(h);
}

void LockHeaderOrRaise(Handle &h, int64_t offset) {
    constexpr int kHeaderLockTries = 3000; // every 10 ms: 30 seconds
    auto locked = [&] { return LockRange(h, offset, 1, LockKind::Header) == 0; };
    if (locked())
        return;
    // RaiseError throws, so in no-wait mode the first refusal ends the call here.
    if (h.env->lockBehaviour & kLockNoWaitHeader)
        RaiseError(h, kErrHeaderBusy);
    // Another process's reads and writes hold it for microseconds: soon
    // retries first, the 10 ms steps only for a longer hold.
    if (RetrySoon(locked))
        return;
    // The loop sleeps 10 ms up to 3000 times after the soon retries, and the refusal after the
    // 3000th sleep raises.
    for (int tries = 0; !locked();) {
        if (++tries > kHeaderLockTries)
            RaiseError(h, kErrHeaderBusy);
        platform::SleepMilliseconds(10);
    }
}

// Attempts 0 to 63 only yield. Attempts 64 to 71 sleep 100 << ((attempt - 64) / 2) microseconds,
// which is 100, 100, 200, 200, 400, 400, 800, 800: 3000 in all.
void PauseBeforeRetry(int attempt) {
    if (attempt < kSoonYields)
        platform::YieldThread();
    else
        platform::SleepMicroseconds(100u << ((attempt - kSoonYields) / 2)); // 100, 100, 200, 200, .. 800 us
}

bool IsKept(const FileControlBlock &fcb, int64_t offset) {
    // Looks the offset up in keptIndex instead of walking the blocks.
    return fcb.keptIndex.count(offset) != 0;
}

} // namespace orx
