// The block cache of a format-2 file and the reads and writes of whole
// blocks. Blocks are read through the map; a changed buffer stays in the
// cache, never given up for another block, until the commit writes it to a
// spare physical block.
#include "format2.h"

#include "core/cipher.h"
#include "core/errors.h"

#include <algorithm>
#include <cstring>

namespace orx::f2 {
namespace {

constexpr int64_t kSmallFileLimit = int64_t(1) << 31;

bool PassesCipher(uint8_t type) { return type == kKeyNodeBlock || type == kDataBlock; }

// The buffer holding a block, its stamp renewed; null when none does.
CacheBuffer *Cached(File &file, uint32_t block) {
    CacheBuffer *found = file.cacheIndex.Find(block);
    if (found)
        found->stamp = ++file.lruClock;
    return found;
}

// A buffer for a block the cache does not hold: a clean one given up (the
// one used longest ago), or a new one. Taken only once the block's map
// entry has been read, so that the map's own fetch cannot take it.
CacheBuffer &FreeBuffer(File &file) {
    CacheBuffer *oldest = nullptr;
    size_t clean = 0;
    for (auto &buffer : file.cache) {
        if (!buffer->dirty) {
            ++clean;
            const uint32_t stamp = buffer->block ? buffer->stamp : 0;
            if (!oldest || stamp < (oldest->block ? oldest->stamp : 0))
                oldest = buffer.get();
        }
    }
    // Enough clean buffers stay for reading while changes wait in others.
    if (!oldest || clean < file.configuredBuffers) {
        file.cache.push_back(std::make_unique<CacheBuffer>());
        oldest = file.cache.back().get();
        oldest->image.assign(file.layout.blockSize, 0);
    }
    BindBuffer(file, *oldest, 0);
    oldest->dirty = false;
    oldest->noted = 0;
    oldest->map = false;
    oldest->stamp = ++file.lruClock;
    return *oldest;
}

} // namespace

int64_t BlockOffset(Format2Handle &h, uint32_t physical) {
    const int64_t offset = int64_t(physical) * h.layout().blockSize;
    if (!h.layout().largeFile && offset + h.layout().blockSize > kSmallFileLimit)
        RaiseError(h, kErrFileFull);
    return offset;
}

void WritePhysical(Format2Handle &h, uint32_t physical, const uint8_t *image) {
    File &file = h.file();
    const uint32_t size = file.layout.blockSize;
    const int64_t offset = BlockOffset(h, physical);
    if (file.Ciphered() && PassesCipher(image[0])) {
        std::vector<uint8_t> copy(image, image + size);
        Encipher(*file.cipher, copy.data() + 5, size - 5);
        if (platform::WriteAt(file.fd, offset, copy.data(), size) != int64_t(size))
            RaiseError(h, kErrWriteFailed);
        return;
    }
    if (platform::WriteAt(file.fd, offset, image, size) != int64_t(size))
        RaiseError(h, kErrWriteFailed);
}

CacheBuffer &FetchMapBlock(Format2Handle &h, uint32_t block) {
    File &file = h.file();
    if (CacheBuffer *cached = Cached(file, block))
        return *cached;
    CacheBuffer &buffer = FreeBuffer(file);
    const uint32_t size = file.layout.blockSize;
    if (platform::ReadAt(file.fd, BlockOffset(h, block), buffer.image.data(), size) != int64_t(size))
        RaiseError(h, kErrReadKeyBuffer);
    if (buffer.image[0] != kMapBlock)
        RaiseError(h, kErrBufferContents);
    BindBuffer(file, buffer, block);
    buffer.map = true;
    return buffer;
}

CacheBuffer &FetchBlock(Format2Handle &h, uint32_t block, bool fresh) {
    File &file = h.file();
    if (block < 1)
        RaiseError(h, kErrBadAddress);
    if (CacheBuffer *cached = Cached(file, block)) {
        if (cached->map) // a map block asked for as an ordinary one
            RaiseError(h, kErrBadAddress);
        return *cached;
    }
    const uint32_t physical = PhysicalOf(h, block);
    CacheBuffer &buffer = FreeBuffer(file);
    const uint32_t size = file.layout.blockSize;
    const int64_t offset = BlockOffset(h, physical);
    if (fresh) {
        std::memset(buffer.image.data(), 0, size);
        if (physical > file.EndBlock()) {
            // The file grows by zero blocks up to the new one, so that the
            // end block always names a block the file has.
            if (physical + 1 >= file.layout.maxLogical)
                RaiseError(h, kErrFileFull);
            if (platform::WriteAt(file.fd, offset, buffer.image.data(), size) != int64_t(size))
                RaiseError(h, kErrFileFull);
            file.SetEndBlock(physical);
            file.state |= kStateHeaderDirty;
        }
    } else {
        if (platform::ReadAt(file.fd, offset, buffer.image.data(), size) != int64_t(size))
            RaiseError(h, kErrReadKeyBuffer);
        if (file.Ciphered() && PassesCipher(buffer.image[0]))
            Decipher(*file.cipher, buffer.image.data() + 5, size - 5);
    }
    keyed::Put32(buffer.image.data() + 1, block);
    BindBuffer(file, buffer, block);
    return buffer;
}

void BindBuffer(File &file, CacheBuffer &buffer, uint32_t block) {
    ++file.bufferChanges;
    if (buffer.block != 0 && file.cacheIndex.Find(buffer.block) == &buffer)
        file.cacheIndex.Erase(buffer.block);
    buffer.block = block;
    if (block == 0)
        return;
    CacheBuffer *slot = file.cacheIndex.Find(block);
    if (slot && slot != &buffer) {
        // A map copy that becomes current again: its old image is stale.
        slot->block = 0;
        slot->dirty = false;
        slot->map = false;
    }
    file.cacheIndex.Set(block, &buffer);
}

void MarkChanged(File &file, CacheBuffer &buffer) {
    HeldChanges &held = file.held;
    if (held.noting && buffer.noted != held.operation) {
        buffer.noted = held.operation;
        HeldBlock &note = held.blocks.emplace_back();
        note.block = buffer.block;
        note.changed = buffer.dirty;
        if (buffer.dirty)
            note.image = buffer.image;
    }
    buffer.dirty = true;
    ++file.contentGeneration;
}

void TrimCache(File &file) {
    if (file.cache.size() <= file.configuredBuffers)
        return;
    // The buffers used last stay; the rest go.
    std::sort(file.cache.begin(), file.cache.end(), [](const auto &a, const auto &b) {
        return a->dirty != b->dirty ? a->dirty : a->stamp > b->stamp;
    });
    const size_t keep = std::max(file.configuredBuffers, static_cast<size_t>(std::count_if(
        file.cache.begin(), file.cache.end(), [](const auto &buffer) { return buffer->dirty; })));
    for (size_t i = keep; i < file.cache.size(); ++i)
        BindBuffer(file, *file.cache[i], 0);
    file.cache.resize(keep);
    ++file.bufferChanges;
}

CacheBuffer *ChangedBuffer(File &file, uint32_t block) {
    CacheBuffer *found = file.cacheIndex.Find(block);
    return found && found->dirty && !found->map ? found : nullptr;
}

void EmptyCache(File &file) {
    file.cacheIndex.Clear();
    ++file.contentGeneration;
    ++file.bufferChanges;
    for (auto &buffer : file.cache) {
        buffer->block = 0;
        buffer->stamp = 0;
        buffer->dirty = false;
        buffer->map = false;
    }
    // Buffers added for changes held beyond the configured number go.
    if (file.cache.size() > file.configuredBuffers)
        file.cache.resize(file.configuredBuffers);
    file.lruClock = 0;
}

uint32_t FileBlocks::BlockSize() const { return AsFormat2(h_).layout().blockSize; }

namespace {

// A block the cache does not hold straight from the file view, or null
// where the cache must read it: an enciphered file, no view, or a block the
// view does not cover
// (past the file's end: the cache's read gives the error). Only reads do
// this: every physical block the committed map uses stays untouched until a
// commit has moved the change counter, which the read checks afterwards (a
// commit writes changed blocks to spares and new ones to blocks the
// committed map leaves free).
const uint8_t *FromView(Format2Handle &h, uint32_t block) {
    File &file = h.file();
    if (!file.readsFromView || !file.view || file.Ciphered() || file.cipherChanging || block < 1)
        return nullptr;
    uint32_t physical = RememberedPlace(file, block);
    if (physical == 0) {
        // The map block that gives the place may be read into the cache,
        // which moves no generation.
        physical = PhysicalOf(h, block);
        RememberPlace(file, block, physical);
    }
    const uint32_t size = file.layout.blockSize;
    return file.view->Covered(BlockOffset(h, physical), size);
}

} // namespace

void CoverFileEnd(File &file) {
    if (!file.view)
        return;
    const uint32_t size = file.layout.blockSize;
    file.view->At(int64_t(file.EndBlock()) * size, size); // maps anew when the file grew
}

const uint8_t *FileBlocks::Read(uint32_t block, uint8_t type) {
    Format2Handle &h = AsFormat2(h_);
    File &file = h.file();
    // The cache first (changes of this process's transaction, blocks read
    // already), looked up once; then the view; then a read into the cache,
    // which also answers a map block asked for as an ordinary one.
    const uint8_t *image = nullptr;
    CacheBuffer *cached = file.cacheIndex.Find(block);
    if (cached && !cached->map) {
        cached->stamp = ++file.lruClock;
        image = cached->image.data();
    } else if (!cached) {
        image = FromView(h, block);
    }
    if (!image)
        image = FetchBlock(h, block, false).image.data();
    if (type != kAnyBlock && image[0] != type)
        RaiseError(h_, kErrBufferContents);
    return image;
}

uint8_t *FileBlocks::Change(uint32_t block, uint8_t type) {
    CacheBuffer &buffer = FetchBlock(AsFormat2(h_), block, false);
    if (type != kAnyBlock && buffer.image[0] != type)
        RaiseError(h_, kErrBufferContents);
    MarkChanged(AsFormat2(h_).file(), buffer);
    return buffer.image.data();
}

uint8_t *FileBlocks::Add(uint8_t type, uint32_t *block) {
    Format2Handle &h = AsFormat2(h_);
    const uint32_t number = AllocateLogical(h);
    CacheBuffer &buffer = FetchBlock(h, number, true);
    MarkChanged(h.file(), buffer);
    std::memset(buffer.image.data(), 0, buffer.image.size());
    buffer.image[0] = type;
    keyed::Put32(buffer.image.data() + 1, number);
    if (type == kDataBlock)
        h.file().newestDataBlock = number;
    *block = number;
    return buffer.image.data();
}

void FileBlocks::Release(uint32_t block) {
    CacheBuffer &buffer = FetchBlock(AsFormat2(h_), block, false);
    MarkChanged(AsFormat2(h_).file(), buffer);
    std::memset(buffer.image.data() + kBlockHeader, 0, buffer.image.size() - kBlockHeader);
    buffer.image[0] = kFreeBlock;
    buffer.image[kBlockCount] = 0;
}

uint64_t FileBlocks::ContentGeneration() const { return AsFormat2(h_).file().contentGeneration; }

uint64_t FileBlocks::ImageStamp() const {
    // Both counters only grow, so their sum moves when either does.
    const File &file = AsFormat2(h_).file();
    return file.bufferChanges + (file.view ? file.view->Mappings() : 0);
}

void FileBlocks::Raise(int32_t number) { RaiseError(h_, number); }

} // namespace orx::f2
