// Blocks through the cache: reading with address and type checks, writing
// back, and the LRU choice of a buffer to reuse.
#include "format1.h"

#include "core/cipher.h"
#include "core/errors.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {
namespace {

constexpr uint32_t kClockLimit = 0x7FFFFFFF;

bool IsEnciphered(const File &file, const CacheBuffer &buffer) {
    return file.cipher && file.cipher->startIndex >= 0 &&
           (buffer.bytes[0] == kBlockKeyNode || buffer.bytes[0] == kBlockData);
}

void Stamp(File &file, CacheBuffer &buffer) {
    if (++file.lruClock > kClockLimit) {
        uint32_t lowest = UINT32_MAX, highest = 0;
        for (auto &b : file.cache)
            if (b->stamp) {
                lowest = std::min(lowest, b->stamp);
                highest = std::max(highest, b->stamp);
            }
        for (auto &b : file.cache)
            if (b->stamp)
                b->stamp -= lowest - 1;
        file.lruClock = highest - (lowest - 1) + 1;
    }
    buffer.stamp = file.lruClock;
}

// The buffer to load a block into: the least recently used one that may be
// reused, or a new one while a transaction keeps its changes in the cache.
CacheBuffer &ChooseVictim(Format1Handle &h) {
    File &file = h.file();
    const bool inTransaction = h.env->transactionOpen;
    // Where the header is held across operations, a change reaches the file
    // only together with the rest of its operation: the cache grows rather
    // than write a dirty block in the middle of one.
    const bool held = HoldsChanges(h);
    CacheBuffer *candidate = file.cache.front().get();
    size_t clean = 0;
    for (auto &b : file.cache) {
        if (b->address == 0)
            b->stamp = 0;
        if (b->stamp < candidate->stamp && (!inTransaction || !b->dirty))
            candidate = b.get();
        if (!b->dirty)
            ++clean;
    }
    if (candidate->dirty ? held : (inTransaction && clean < file.initialCacheSize)) {
        file.cache.push_back(std::make_unique<CacheBuffer>());
        candidate = file.cache.back().get();
        candidate->bytes.assign(h.blockSize, 0);
    } else if (candidate->dirty) {
        WriteBuffer(h, *candidate);
    }
    if (candidate->address)
        file.cacheIndex.Erase(candidate->address);
    ++file.cacheChanges; // a block taken in hides its bytes in the view
    candidate->address = 0;
    candidate->stamp = 0;
    return *candidate;
}

} // namespace

CacheBuffer &ReadBlock(Format1Handle &h, uint32_t address, uint8_t expectedType) {
    File &file = h.file();
    const Layout &layout = file.layout;
    if (address == 0)
        RaiseError(h, kErrBadAddress);
    if (address < kFirstBlock)
        RaiseError(h, kErrKeyHeaderAddress);
    int segment;
    int64_t offset;
    SplitAddress(layout, address, &segment, &offset);
    if (segment > file.header[248] || segment >= kMaxSegmentFiles)
        RaiseError(h, kErrSegmentNumber);
    int fd = file.segmentFds[segment] ? file.segmentFds[segment] : OpenSegment(h, segment);

    if (CacheBuffer *cached = FindCachedBlock(file, address)) {
        NoteBufferInUse(file, *cached);
        return *cached;
    }

    CacheBuffer &buffer = ChooseVictim(h);
    const bool rawRead = file.state & kStateRawRead;
    if (address == file.EndAddress() && expectedType == kBlockNew) {
        std::fill(buffer.bytes.begin(), buffer.bytes.end(), 0);
        Put32(buffer.bytes.data() + 1, address);
        // Written at once to claim the space, except where changes are held
        // in memory: a rollback must leave the file as it was, and a held
        // file receives only whole operations.
        if (!HoldsChanges(h))
            WriteFileBytes(h, fd, offset, buffer.bytes.data(), h.blockSize, kErrFileFull);
        buffer.dirty = true;
        Put32(file.header + 32, address + h.blockSize);
        file.state |= kStateHeaderDirty;
    } else {
        int64_t got = ReadFileBytes(file, fd, offset, buffer.bytes.data(), h.blockSize);
        if (got != h.blockSize) {
            if (rawRead && got <= 0 && address == file.EndAddress() && expectedType == kAnyBlock)
                RaiseError(h, kErrEndOfFile);
            RaiseError(h, kErrReadKeyBuffer);
        }
        if (IsEnciphered(file, buffer))
            Decipher(*file.cipher, buffer.bytes.data() + 5, h.blockSize - 5);
        if (Get32(buffer.bytes.data() + 1) != address) {
            if (rawRead && address == file.EndAddress() && expectedType == kAnyBlock)
                RaiseError(h, kErrEndOfFile);
            RaiseError(h, kErrKeyHeaderAddress);
        }
        const uint8_t type = buffer.bytes[0];
        if (expectedType != kAnyBlock && type != expectedType) {
            const bool newNodeAccepted = expectedType == kBlockNew && type == kBlockKeyNode &&
                                         (layout.blockModel || address == Get32(file.header + 28));
            if (!newNodeAccepted)
                RaiseError(h, kErrKeyHeaderAddress);
        }
    }
    buffer.address = address;
    file.cacheIndex.Set(address, &buffer);
    buffer.fd = fd;
    buffer.offset = offset;
    Stamp(file, buffer);
    buffer.operation = file.operationStart.serial; // loaded by this operation: nothing earlier to keep
    buffer.beforeOperation = 0;
    return buffer;
}

const uint8_t *PeekBlock(Format1Handle &h, uint32_t address, uint8_t expectedType) {
    File &file = h.file();
    const bool plain = !file.cipher || file.cipher->startIndex < 0;
    // A block the cache holds goes through ReadBlock, which marks its use:
    // the probe here only needs to know whether it is there.
    if (plain && file.view && address != 0 && !file.cacheIndex.Find(address)) {
        int segment;
        int64_t offset;
        SplitAddress(file.layout, address, &segment, &offset);
        if (segment == 0 && address != file.EndAddress())
            if (const uint8_t *bytes = file.view->At(offset, h.blockSize))
                if (Get32(bytes + 1) == address && (expectedType == kAnyBlock || bytes[0] == expectedType))
                    return bytes;
    }
    // Anything unusual takes the cache's way, with its checks and errors.
    return ReadBlock(h, address, expectedType).bytes.data();
}

bool CopyFromView(File &file, int64_t offset, uint8_t *out, size_t length) {
    const uint8_t *bytes = file.view ? file.view->At(offset, length) : nullptr;
    if (bytes)
        std::memcpy(out, bytes, length);
    return bytes != nullptr;
}

int64_t ReadFileBytes(File &file, int fd, int64_t offset, uint8_t *out, size_t length) {
    if (fd == file.fd && CopyFromView(file, offset, out, length))
        return static_cast<int64_t>(length);
    return platform::ReadAt(fd, offset, out, length);
}

CacheBuffer *FindCachedBlock(File &file, uint32_t address) {
    CacheBuffer *found = file.cacheIndex.Find(address);
    if (found)
        Stamp(file, *found);
    return found;
}

void WriteBuffer(Format1Handle &h, CacheBuffer &buffer) {
    File &file = h.file();
    if (Get32(buffer.bytes.data() + 1) != buffer.address)
        RaiseError(h, kErrWriteFailed);
    file.state |= kStateHeaderDirty;
    if (!file.headerWritten)
        WriteHeader(h);
    if (IsEnciphered(file, buffer)) {
        std::vector<uint8_t> enciphered = buffer.bytes;
        Encipher(*file.cipher, enciphered.data() + 5, h.blockSize - 5);
        WriteFileBytes(h, buffer.fd, buffer.offset, enciphered.data(), h.blockSize, kErrWriteFailed);
    } else {
        WriteFileBytes(h, buffer.fd, buffer.offset, buffer.bytes.data(), h.blockSize, kErrWriteFailed);
    }
    buffer.dirty = false;
}

void WriteDirtyBuffers(Format1Handle &h) {
    for (auto &b : h.file().cache)
        if (b->dirty && b->address)
            WriteBuffer(h, *b);
}

void DropAddedBuffers(File &file) {
    if (file.cache.size() <= file.initialCacheSize)
        return;
    ++file.cacheChanges;
    for (size_t i = file.initialCacheSize; i < file.cache.size(); ++i)
        if (file.cache[i]->address)
            file.cacheIndex.Erase(file.cache[i]->address);
    file.cache.resize(file.initialCacheSize);
}

void EmptyCache(File &file) {
    ++file.treeGeneration;
    ++file.cacheChanges;
    file.slotReadAhead.Forget();
    file.cacheIndex.Clear();
    for (auto &b : file.cache) {
        b->address = 0;
        b->stamp = 0;
        b->dirty = false;
    }
}

void ClearLastRecord(Format1Handle &h) {
    h.lastRecordAddress = 0;
    h.continuationAddress = 0;
    DropCursor(h);
}

} // namespace orx::f1
