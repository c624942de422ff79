// Commit and rollback of an environment's transaction for one format-2
// handle. During the transaction the header lock is kept and every changed
// block waits in the cache; the commit writes them as any operation's end
// does, and a rollback drops them unwritten.
#include "format2.h"

#include "core/locks.h"

namespace orx::f2 {
namespace {

// The handle's kept record locks go with the transaction; a handle closed
// during the transaction is closed now.
int32_t Finish(Format2Handle &h) {
    ReleaseKeptLocks(h, -1);
    if (h.mode & kModeDead)
        return CloseFormat2(h);
    return 0;
}

} // namespace

int32_t CommitFormat2(Format2Handle &h) {
    File &file = h.file();
    try {
        TakeHeaderLock(h);
        if (file.state & kStateHeldByTransaction) {
            file.state &= ~kStateHeldByTransaction;
            ReleaseHeaderLock(h, true, true);
            // The buffers the transaction's changes added are clean now.
            TrimCache(file);
        } else {
            ReleaseHeaderLock(h, true, false);
        }
    } catch (...) {
        // The failed commit dropped the transaction's changes: it ends as if
        // rolled back.
        const int32_t error = h.error;
        Finish(h);
        h.error = error;
        throw;
    }
    return Finish(h);
}

int32_t RollbackFormat2(Format2Handle &h) {
    File &file = h.file();
    {
        FileSection section(h);
        if (file.state & kStateHeldByTransaction) {
            file.state &= ~kStateHeldByTransaction;
            DropChanges(file);
            if (file.state & kStateHeaderLocked) {
                UnlockRange(h, file.layout.blockSize, 1, LockKind::Header);
                file.state &= ~kStateHeaderLocked;
            }
        }
        h.current = KeyPosition::BeforeFirst(0, keyed::TreeShape::ForKey(file.layout.keys[0].length, file.layout.blockSize).keyWidth);
    }
    return Finish(h);
}

} // namespace orx::f2
