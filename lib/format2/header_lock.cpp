// The header lock of a format-2 file: one locked byte at offset B makes one
// process at a time the writer. Taking it refreshes the header tables and
// drops the cache when another process committed meanwhile; giving it up
// commits what the operation changed.
#include "format2.h"

#include "core/errors.h"
#include "core/locks.h"

#include <algorithm>
#include <cstring>

namespace orx::f2 {
namespace {

bool HasChanges(const File &file) {
    if (file.state & kStateHeaderDirty)
        return true;
    for (const auto &buffer : file.cache)
        if (buffer->dirty)
            return true;
    return false;
}

// An operation inside a transaction begins: the tables are noted now, each
// block as the operation first changes it (MarkChanged), for the operation
// to go back to if it fails.
void NoteHeldChanges(File &file) {
    file.held.noting = true;
    ++file.held.operation;
    file.held.tables = file.tables;
    file.held.sequence[0] = file.sequence[0];
    file.held.sequence[1] = file.sequence[1];
    file.held.blocks.clear();
}

// Back to what the transaction had changed before the failed operation.
void RestoreHeldChanges(File &file) {
    for (HeldBlock &note : file.held.blocks) {
        CacheBuffer *found = file.cacheIndex.Find(note.block);
        if (!found)
            continue;
        CacheBuffer &buffer = *found;
        ++file.bufferChanges;
        if (note.changed) {
            buffer.image.swap(note.image);
        } else {
            BindBuffer(file, buffer, 0);
            buffer.dirty = false;
            buffer.map = false;
        }
    }
    file.held.blocks.clear();
    file.tables = file.held.tables;
    ++file.contentGeneration;
    file.sequence[0] = file.held.sequence[0];
    file.sequence[1] = file.held.sequence[1];
}

} // namespace

bool File::CounterUnchanged() {
    const int64_t offset = kExtensionOffset + 4; // the low word, which moves with every commit
    uint32_t counter;
    if (!view || !view->Load32(offset, &counter))
        if (platform::ReadAt(fd, offset, &counter, sizeof counter) != int64_t(sizeof counter))
            return false;
    return std::memcmp(&counter, committedTables.data() + 4 * layout.keyCount + 4, sizeof counter) == 0;
}

void DropChanges(File &file) {
    EmptyCache(file);
    file.tables = file.committedTables;
    file.sequence[0] = keyed::Get32(file.Extension() + 16);
    file.sequence[1] = keyed::Get32(file.Extension() + 20);
    file.allocCursor = file.searchCursor = MapCursor{};
    file.state &= ~kStateHeaderDirty;
    if (file.headsChanged)
        ReadChainHeads(file); // best effort: the next header lock reads them anyway when they moved
}

namespace {

// A handle whose file's keys changed since its last call stands before the
// first record again: its position may name a key that moved or is gone.
void TakeUpLayout(Format2Handle &h) {
    if (h.layoutSeen != h.file().layoutGeneration)
        h.StandBeforeFirst();
}

} // namespace

// The header lock holds the file's section from its take to its release,
// across the functions of the operation between: more than the lock
// analysis follows.
void TakeHeaderLock(Format2Handle &h) ORX_NO_THREAD_SAFETY_ANALYSIS {
    File &file = h.file();
    EnterFile(h);
    if (++h.headerTakes == 1) {
        if (file.state & kStateHeldByTransaction)
            NoteHeldChanges(file);
        else
            file.held.noting = false;
    }
    if (file.state & kStateHeaderHeld)
        return TakeUpLayout(h);
    LockHeaderOrRaise(h, file.layout.blockSize);
    file.state |= kStateHeaderLocked;
    file.state &= ~kStateHeaderDirty;
    const uint32_t counter = file.ChangeCounterLow();
    ReadTables(h);
    if (file.ChangeCounterLow() != counter) {
        EmptyCache(file);
        const uint8_t keys[3] = {file.header[54], file.header[55], file.header[56]};
        if (!ReadChainHeads(file))
            RaiseError(h, kErrReadFailed);
        // Another process dropped a key: the tables were read with the old
        // number of keys.
        if (std::memcmp(keys, file.header + 54, 3) != 0 && file.layout.keysLoaded)
            ReloadLayout(h);
        // Another process set a password that enciphers the blocks: from
        // its commit on they are read through the cipher, never as records.
        if (!file.Ciphered())
            if (std::unique_ptr<CipherState> cipher = DictionaryCipher(h))
                file.cipher = std::move(cipher);
    }
    TakeUpLayout(h);
}

void ReleaseHeaderLock(Format2Handle &h, bool force, bool commit) ORX_NO_THREAD_SAFETY_ANALYSIS {
    File &file = h.file();
    const int leaves = force ? h.headerTakes : (h.headerTakes > 0 ? 1 : 0);
    auto leave = [&]() ORX_NO_THREAD_SAFETY_ANALYSIS { LeaveHeaderTakes(h, &h.headerTakes, leaves); };
    // Nested takes of one call, and holds beyond the operation, give
    // nothing up.
    if (h.headerTakes > leaves || !(file.state & kStateHeaderLocked) ||
        (file.state & (kStateHeldAcross | kStateHeldByTransaction))) {
        leave();
        return;
    }
    if (h.env->transactionOpen && !force) {
        leave();
        return;
    }
    if (commit && !h.env->transactionOpen)
        Commit(h);
    UnlockRange(h, file.layout.blockSize, 1, LockKind::Header);
    file.state &= ~kStateHeaderLocked;
    leave();
}

void AbandonOperation(Format2Handle &h) noexcept ORX_NO_THREAD_SAFETY_ANALYSIS {
    File &file = h.file();
    if (h.headerTakes == 0)
        return;
    // Nothing of the failed operation may reach the file later: its blocks
    // go, and the tables are those the file holds.
    if (file.cipherChanging) {
        file.cipher = std::move(file.cipherBefore);
        file.cipherChanging = false;
        file.plainBlocks.clear();
    }
    if (file.state & kStateHeldByTransaction)
        RestoreHeldChanges(file);
    else if (HasChanges(file))
        DropChanges(file);
    ReleaseRecordLock(h);
    if ((file.state & kStateHeaderLocked) && !(file.state & (kStateHeldAcross | kStateHeldByTransaction))) {
        UnlockRange(h, file.layout.blockSize, 1, LockKind::Header);
        file.state &= ~kStateHeaderLocked;
    }
    for (; h.headerTakes > 0; --h.headerTakes)
        LeaveFile(h);
}

} // namespace orx::f2
