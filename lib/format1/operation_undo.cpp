// A failed operation is taken back: its writes leave the files (the write
// journal) and its changes leave the cache, the held slot writes and the
// header copy, so nothing of it reaches the file later. Changes of earlier
// operations that are still held in memory (a transaction, a header held
// across operations) stay as they were.
#include "format1.h"

#include <cstring>

namespace orx::f1 {
namespace {

constexpr uint32_t kHeldAcrossOperations = kStateHeldWholeFile | kStateExclusiveOpen;

void DropBuffer(File &file, CacheBuffer &buffer) {
    if (buffer.address)
        file.cacheIndex.Erase(buffer.address);
    buffer.address = 0;
    buffer.stamp = 0;
    buffer.dirty = false;
}

void RestoreHeader(File &file) {
    OperationStart &start = file.operationStart;
    // The change counter stays as it is now: it may already be on disk.
    uint8_t counter[4], check[2];
    std::memcpy(counter, file.header + 36, 4);
    std::memcpy(check, file.header + 253, 2);
    std::memcpy(file.header, start.header, kHeaderSize);
    std::memcpy(file.header + 36, counter, 4);
    std::memcpy(file.header + 253, check, 2);
    file.recordLimit = start.recordLimit;
    file.recordCount = start.recordCount;
    file.sequenceCounter = start.sequenceCounter;
    file.currentDataBlock = start.currentDataBlock;
    file.sizeLimit = start.sizeLimit;
    file.state = (file.state & ~kStateHeaderDirty) | start.headerDirty;
    for (int s = file.header[248] + 1; s < kMaxSegmentFiles; ++s)
        if (file.segmentFds[s]) { // opened for a segment that is gone again
            platform::CloseDataFile(file.segmentFds[s]);
            file.segmentFds[s] = 0;
        }
}

void RestoreMemory(File &file, bool filesWritten) {
    OperationStart &start = file.operationStart;
    for (auto &buffer : file.cache) {
        // A clean buffer still shows the file, unless the file was written
        // and put back underneath it.
        if (buffer->operation != start.serial || (!buffer->dirty && !filesWritten))
            continue;
        if (buffer->beforeOperation == start.serial) {
            buffer->bytes.swap(buffer->before);
            buffer->dirty = true; // an earlier operation's change, still to be written
        } else {
            // Loaded or changed by this operation: what the file holds again
            // is read afresh when it is needed.
            DropBuffer(file, *buffer);
        }
    }
    for (auto &[address, bytes] : start.carriedSlots) {
        if (bytes.empty())
            file.pendingSlots.erase(address);
        else
            file.pendingSlots[address] = std::move(bytes);
    }
    start.carriedSlots.clear();
    RestoreHeader(file);
    ++file.treeGeneration;
}

} // namespace

bool HoldsChanges(const Format1Handle &h) {
    return h.env->transactionOpen || (h.file().state & kHeldAcrossOperations);
}

void BeginOperation(Format1Handle &h) {
    File &file = h.file();
    OperationStart &start = file.operationStart;
    ++start.serial;
    std::memcpy(start.header, file.header, kHeaderSize);
    start.recordLimit = file.recordLimit;
    start.recordCount = file.recordCount;
    start.sequenceCounter = file.sequenceCounter;
    start.currentDataBlock = file.currentDataBlock;
    start.sizeLimit = file.sizeLimit;
    start.headerDirty = file.state & kStateHeaderDirty;
    start.carriedSlots.clear();
    file.journal.Clear();
}

void NoteBufferInUse(File &file, CacheBuffer &buffer) {
    OperationStart &start = file.operationStart;
    if (buffer.operation == start.serial)
        return;
    if (buffer.dirty) { // an earlier operation's change, not yet written
        buffer.before.assign(buffer.bytes.begin(), buffer.bytes.end());
        buffer.beforeOperation = start.serial;
    }
    buffer.operation = start.serial;
}

void NoteHeldSlot(File &file, uint32_t address) {
    OperationStart &start = file.operationStart;
    if (start.carriedSlots.count(address))
        return;
    auto held = file.pendingSlots.find(address);
    start.carriedSlots.emplace(address, held == file.pendingSlots.end() ? std::vector<uint8_t>{} : held->second);
}

void AbandonOperation(Format1Handle &h) noexcept {
    File &file = h.file();
    if (h.headerTakes > 0) { // an operation was in progress: take its changes back
        UndoWrites(file);
        RestoreMemory(file, file.journal.putBack);
    }
    try {
        ReleaseHeaderLock(h, true);
    } catch (...) {
        // Nothing of the operation is left to write; the first error stands.
    }
}

} // namespace orx::f1
