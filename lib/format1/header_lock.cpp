// The header lock: one locked byte far beyond the data makes one process at a
// time the writer of a file; taking it refreshes the header copy and drops
// the cache when another process changed the file.
#include "format1.h"

#include "core/errors.h"
#include "core/locks.h"

#include <cstring>

namespace orx::f1 {
namespace {

// Changes held across operations go to the file when the cache had to grow
// for them, or when many slot writes wait.
constexpr size_t kMostHeldSlotWrites = 256;

bool HeldChangesNeedRoom(const File &file) {
    return file.cache.size() > file.initialCacheSize || file.pendingSlots.size() > kMostHeldSlotWrites;
}

// Writes every held change and then the header, at the end of an operation,
// and cuts the cache back. When a write fails the files are put back (the
// write journal), and the blocks of earlier operations stay dirty for the
// next attempt.
void WriteHeldChanges(Format1Handle &h) {
    File &file = h.file();
    std::vector<CacheBuffer *> dirty;
    for (auto &buffer : file.cache)
        if (buffer->dirty && buffer->address)
            dirty.push_back(buffer.get());
    try {
        FlushPendingSlots(h);
        WriteDirtyBuffers(h);
        if (file.state & kStateHeaderDirty)
            WriteHeader(h);
        file.journal.Clear();
    } catch (const RaisedError &) {
        for (CacheBuffer *buffer : dirty)
            if (buffer->address && buffer->operation != file.operationStart.serial)
                buffer->dirty = true;
        throw;
    }
    DropAddedBuffers(file);
}

void ReadHeaderInto(Format1Handle &h, uint8_t *out) {
    if (ReadFileBytes(h.file(), h.file().fd, 0, out, kHeaderSize) != kHeaderSize)
        RaiseError(h, kErrReadFailed);
}

} // namespace

void ReReadHeader(Format1Handle &h) {
    File &file = h.file();
    if (file.state & kStateHeaderHeld)
        return;
    const uint8_t segmentsBefore = file.header[248];
    uint8_t before[kHeaderSize];
    std::memcpy(before, file.header, kHeaderSize);
    ReadHeaderInto(h, file.header);
    if (std::memcmp(before, file.header, kHeaderSize) != 0)
        ++file.treeGeneration;
    file.sequenceCounter = Get32(file.header + 249);
    file.recordLimit = Get32(file.header + 10);
    file.recordCount = Get32(file.header + 14);
    if (file.header[248] != segmentsBefore)
        file.sizeLimit = platform::FileSize(file.fd);
    file.headerWritten = false;
}

void WriteHeader(Format1Handle &h) {
    File &file = h.file();
    uint8_t *header = file.header;
    if (!file.headerWritten) {
        PutLE32(header + 36, file.ChangeCounter() + 1);
        if (file.layout.options1 & kOptCounterCheck) {
            header[253] = header[36] ^ header[38];
            header[254] = header[37] ^ header[39];
        } else {
            header[241] &= ~kOptCounterCheck;
            header[253] = header[254] = 0;
        }
        file.headerWritten = true;
    }
    Put32(header + 10, file.recordLimit);
    Put32(header + 14, file.recordCount);
    Put32(header + 249, file.sequenceCounter);
    WriteFileBytes(h, file.fd, 0, header, kHeaderSize, kErrSeekFailed);
    file.state &= ~kStateHeaderDirty;
}

// The header lock holds the file's section from its take to its release,
// across the functions of the operation between: more than the lock
// analysis follows.
void TakeHeaderLock(Format1Handle &h) ORX_NO_THREAD_SAFETY_ANALYSIS {
    File &file = h.file();
    EnterFile(h);
    const bool firstTake = ++h.headerTakes == 1;
    if (!(file.state & kStateHeaderHeld)) {
        LockHeaderOrRaise(h, kHeaderLockOffset);
        file.slotReadAhead.Forget(); // other processes may have written since it was read
        file.state &= ~kStateHeaderDirty;
        const uint32_t counter = file.ChangeCounter();
        ReReadHeader(h);
        if (file.ChangeCounter() != counter)
            EmptyCache(file);
    }
    file.state |= kStateHeaderLocked;
    if (firstTake)
        BeginOperation(h);
}

void ReleaseHeaderLock(Format1Handle &h, bool force) ORX_NO_THREAD_SAFETY_ANALYSIS {
    File &file = h.file();
    // The file section is left once for every take of this call (all of
    // them when an error forces the release). The record lock in hand goes
    // then too, after the header byte: a process waiting for the header
    // gets it one system call sooner.
    const int leaves = force ? h.headerTakes : (h.headerTakes > 0 ? 1 : 0);
    auto leave = [&]() ORX_NO_THREAD_SAFETY_ANALYSIS { LeaveHeaderTakes(h, &h.headerTakes, leaves); };
    if ((file.state & (kStateHeldWholeFile | kStateExclusiveOpen | kStateHeldByTransaction)) ||
        !(file.state & kStateHeaderLocked)) {
        if (h.headerTakes == 1 && !h.abandoning && !(file.state & kStateHeldByTransaction) &&
            HeldChangesNeedRoom(file))
            WriteHeldChanges(h);
        leave();
        return;
    }
    if (file.state & kStateReleaseAsked) {
        file.state &= ~kStateReleaseAsked;
        force = true;
    }
    if (--file.releaseCountdown < 0 || !KeepsLocks(h))
        force = true;
    const bool inTransaction = h.env->transactionOpen;
    if (inTransaction && !force) {
        leave();
        return;
    }
    if (!inTransaction) {
        FlushPendingSlots(h);
        WriteDirtyBuffers(h);
    }
    if (file.state & kStateHeaderDirty) {
        file.headerWritten = false;
        WriteHeader(h);
    }
    file.journal.Clear(); // the operation's writes are all out
    if (!force) { // kept between calls until the countdown runs out
        leave();
        return;
    }
    UnlockRange(h, kHeaderLockOffset, 1, LockKind::Header);
    file.state &= ~kStateHeaderLocked;
    file.releaseCountdown = KeepsLocks(h) ? 50 : 0;
    leave();
}

bool ReadStillValid(Format1Handle &h) {
    File &file = h.file();
    // Only a header this process holds keeps other writers out. Between two
    // passes of the release thread another process may have written, so the
    // pass counter proves nothing: a stale leaf in the cache could hand out
    // another record than the one sought.
    if (file.state & kStateNoOtherWriter)
        return true;
    // The counter as one load from the mapped header where the view gives
    // it; compared as raw bytes, so the byte order does not matter.
    uint32_t counter, held;
    if (!file.view || !file.view->Load32(36, &counter))
        if (ReadFileBytes(file, file.fd, 36, reinterpret_cast<uint8_t *>(&counter), sizeof counter) != sizeof counter)
            RaiseError(h, kErrReadFailed);
    std::memcpy(&held, file.header + 36, sizeof held);
    return counter == held;
}

} // namespace orx::f1
