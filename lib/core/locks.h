// Byte-range locks far beyond any file data: the header lock that makes one
// process at a time a file's writer, record locks, the record lock in hand
// and the record locks kept beyond a call.
#pragma once

#include "core.h"

namespace orx {

// Where the lock of record offset r lies: r in the low 32 bits with bit 31
// set, or, for large format-2 files, 0x80000000 in the high 32 bits.
uint64_t LockPosition(const FileControlBlock &fcb, int64_t offset);

enum class LockKind { Record, Header };

// 0 locked, 1 refused. Header locks follow the read-only/writer bookkeeping
// bits of the file's state word.
int LockRange(Handle &h, int64_t offset, int64_t length, LockKind kind);
int UnlockRange(Handle &h, int64_t offset, int64_t length, LockKind kind);

// Locks a record, waiting with back-off up to 60 seconds (or not at all in
// no-wait mode). 0, or 23 when the record stays busy.
int32_t LockRecord(Handle &h, int64_t offset, int64_t length);

// LockRecord of one byte; a busy record raises error 23.
void LockRecordOrRaise(Handle &h, int64_t offset);

// Unlocks and forgets the record lock in hand.
void ReleaseRecordLock(Handle &h);

// Moves the record lock in hand to the kept list.
void KeepRecordLock(Handle &h);

// Releases the kept lock at offset (-1: every kept lock). The lock in hand is
// left alone.
void ReleaseKeptLocks(Handle &h, int64_t offset);

bool IsKept(const FileControlBlock &fcb, int64_t offset);

// Takes the header lock byte at offset as the keyed formats wait for it:
// at once, after the soon retries below, then every 10 ms for about 30
// seconds. Raises error 23 when it stays refused, at once in no-wait mode.
void LockHeaderOrRaise(Handle &h, int64_t offset);

// Ends `leaves` of a call's header lock takes (counted in *takes): the
// record lock in hand goes, then the file section is left once for each.
void LeaveHeaderTakes(Handle &h, int *takes, int leaves);

// A lock that another process holds only around one short operation (a
// header lock over a read) is usually free again within microseconds, long
// before the first 10 ms step of the format's back-off. Before that back-off
// a refused lock is tried again: first after yields only (a holder on the
// other processor lets go while this one keeps asking), then after naps of
// 0.1 to 0.8 ms, about 3 ms in all. True when tryLock succeeded meanwhile.
void PauseBeforeRetry(int attempt);
constexpr int kSoonYields = 64, kSoonNaps = 8;
constexpr int kSoonRetries = kSoonYields + kSoonNaps;

template <class TryLock> bool RetrySoon(TryLock &&tryLock) {
    for (int attempt = 0; attempt < kSoonRetries; ++attempt) {
        PauseBeforeRetry(attempt);
        if (tryLock())
            return true;
    }
    return false;
}

} // namespace orx
