// Record slots of the slot model are written straight to the file, not
// through the block cache. Inside a transaction, and while the header is held
// across operations, those writes wait in the file control block instead,
// are seen by reads, and go to the file with the blocks they belong with:
// a rollback then leaves the file as it was.
#include "format1.h"

#include "core/errors.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {

void WriteSlotBytes(Format1Handle &h, uint32_t address, const uint8_t *bytes, size_t length, int32_t error) {
    File &file = h.file();
    if (HoldsChanges(h)) {
        NoteHeldSlot(file, address);
        // A later write of the same place replaces the earlier one.
        std::vector<uint8_t> &pending = file.pendingSlots[address];
        if (pending.size() > length)
            std::copy(bytes, bytes + length, pending.begin());
        else
            pending.assign(bytes, bytes + length);
        return;
    }
    WriteFileBytes(h, file.fd, address, bytes, length, error);
}

namespace {

// One read ahead takes this many bytes, and a slot read counts as following
// the last one when it starts at most kFollowingGap bytes past its end (room
// for a key node stored between two records).
constexpr size_t kReadAheadBytes = 16384;
constexpr int64_t kFollowingGap = 4096;

// Reading ahead pays only where the header stays held for the next calls.
bool HeaderStaysHeld(const Format1Handle &h) { return HoldsChanges(h) || KeepsLocks(h); }

// Slot bytes from the file view, else from the bytes read ahead, else from
// the file. While no other process can write and the header stays held, a
// read that follows the last one reads ahead, so that a scan of records
// stored in key order takes one system read for many of them where there is
// no view.
int64_t ReadSlotArea(Format1Handle &h, int64_t offset, uint8_t *out, size_t length) {
    File &file = h.file();
    if (CopyFromView(file, offset, out, length))
        return static_cast<int64_t>(length);
    if (!(file.state & kStateNoOtherWriter))
        return platform::ReadAt(file.fd, offset, out, length);
    SlotReadAhead &ahead = file.slotReadAhead;
    const int64_t gap = offset - ahead.lastEnd;
    ahead.lastEnd = offset + static_cast<int64_t>(length);
    if (offset >= ahead.start && uint64_t(offset - ahead.start) + length <= ahead.held) {
        std::memcpy(out, ahead.bytes.data() + (offset - ahead.start), length);
        return static_cast<int64_t>(length);
    }
    if (gap < 0 || gap > kFollowingGap || length > kReadAheadBytes / 4 || !HeaderStaysHeld(h))
        return platform::ReadAt(file.fd, offset, out, length);
    ahead.bytes.resize(kReadAheadBytes);
    ahead.Forget();
    const int64_t got = platform::ReadAt(file.fd, offset, ahead.bytes.data(), kReadAheadBytes);
    if (got < 0)
        return got;
    ahead.start = offset;
    ahead.held = static_cast<size_t>(got);
    const size_t copied = std::min(length, ahead.held);
    std::memcpy(out, ahead.bytes.data(), copied);
    return static_cast<int64_t>(copied);
}

} // namespace

int64_t ReadSlotBytes(Format1Handle &h, uint32_t address, uint8_t *out, size_t length) {
    File &file = h.file();
    int64_t got = ReadSlotArea(h, address, out, length);
    if (got < 0 || file.pendingSlots.empty())
        return got;
    const uint64_t end = uint64_t(address) + length;
    const uint32_t reach = static_cast<uint32_t>(file.layout.recordBufferLength);
    auto it = file.pendingSlots.lower_bound(address > reach ? address - reach : 0);
    for (; it != file.pendingSlots.end() && it->first < end; ++it) {
        const uint64_t from = std::max<uint64_t>(it->first, address);
        const uint64_t to = std::min<uint64_t>(uint64_t(it->first) + it->second.size(), end);
        if (from >= to)
            continue;
        std::memcpy(out + (from - address), it->second.data() + (from - it->first), to - from);
        got = std::max<int64_t>(got, static_cast<int64_t>(to - address));
    }
    return got;
}

void FlushPendingSlots(Format1Handle &h) {
    File &file = h.file();
    for (const auto &[address, bytes] : file.pendingSlots)
        WriteFileBytes(h, file.fd, address, bytes.data(), bytes.size(), kErrWriteFailed);
    file.pendingSlots.clear();
}

} // namespace orx::f1
