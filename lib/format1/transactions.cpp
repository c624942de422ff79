// Commit and rollback of an environment's transaction for one format-1
// handle. During the transaction the header lock is kept and every changed
// block stays in the cache (slot writes wait in the file control block).
#include "format1.h"

#include "core/locks.h"

namespace orx::f1 {
namespace {

// Ends the transaction's hold of the header and everything the handle kept.
int32_t Finish(Format1Handle &h) {
    File &file = h.file();
    if (h.mode & kModeDead) { // closed during the transaction
        ReleaseKeptLocks(h, -1);
        return CloseFormat1(h);
    }
    if (file.state & kStateHeldByTransaction) {
        file.state &= ~kStateHeldByTransaction;
        TakeHeaderLock(h);
        ReleaseHeaderLock(h, true);
    }
    ReleaseKeptLocks(h, -1);
    return 0;
}

// Gives up every change the transaction holds in memory and reads the
// header as the file has it.
void DiscardChanges(Format1Handle &h) {
    File &file = h.file();
    FileSection section(h);
    file.state &= ~kStateHeaderDirty;
    // Read the header again although the transaction holds it.
    const uint32_t held = file.state & kStateHeaderHeld;
    file.state &= ~kStateHeaderHeld;
    ReReadHeader(h);
    file.state |= held;
    file.currentDataBlock = 0;
    file.pendingSlots.clear();
    h.saved = Position{};
    h.result = Position{};
    h.path.depth = 0;
    std::fill(h.savedKey.begin(), h.savedKey.end(), 0);
    h.savedKey[0] = 0xFF;
    SelectKey(h, 0);
    DropAddedBuffers(file);
    EmptyCache(file);
}

} // namespace

int32_t CommitFormat1(Format1Handle &h) {
    File &file = h.file();
    try {
        FileSection section(h);
        bool dirty = !file.pendingSlots.empty();
        for (auto &buffer : file.cache)
            dirty = dirty || (buffer->dirty && buffer->address);
        if (dirty) {
            // The file shows a commit in progress until its last block is out.
            file.journal.Clear();
            file.header[255] |= kOpt2CommitInProgress;
            WriteHeader(h);
            FlushPendingSlots(h);
            WriteDirtyBuffers(h);
            file.header[255] &= ~kOpt2CommitInProgress;
            WriteHeader(h);
            file.journal.Clear();
        }
        DropAddedBuffers(file);
    } catch (...) {
        // The writes are put back: the file is as before the transaction,
        // and so the transaction ends as if rolled back.
        const int32_t error = h.error;
        UndoWrites(file);
        DiscardChanges(h);
        Finish(h);
        h.error = error;
        throw;
    }
    return Finish(h);
}

int32_t RollbackFormat1(Format1Handle &h) {
    DiscardChanges(h);
    return Finish(h);
}

} // namespace orx::f1
