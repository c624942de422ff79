// The block map of a format-2 file: logical block numbers to physical ones
// through the current copy of each group's map, allocation of free logical
// blocks, and the commit that writes changed blocks to spare physical
// blocks, the maps to their other copies and last the header run, which
// alone makes the change part of the file.
#include "format2.h"

#include "core/errors.h"

#include <algorithm>
#include <cstring>

namespace orx::f2 {

int64_t BlockOffset(Format2Handle &h, uint32_t physical);
void WritePhysical(Format2Handle &h, uint32_t physical, const uint8_t *image);

namespace {

uint32_t Get24(const uint8_t *p) { return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]; }
void Put24(uint8_t *p, uint32_t v) { p[0] = uint8_t(v >> 16), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v); }

// The current map block of a group that the directory lists.
CacheBuffer &GroupMap(Format2Handle &h, uint32_t group) {
    File &file = h.file();
    if (group >= file.DirectoryLength() || group >= file.layout.blockSize - kDirectoryOffset)
        RaiseError(h, kErrBadAddress);
    return FetchMapBlock(h, CurrentMapOf(file, group));
}

void MarkGroupChanged(Format2Handle &h, uint32_t group, CacheBuffer &map) {
    File &file = h.file();
    MarkChanged(file, map);
    file.Directory()[group] |= kDirChanged;
    file.state |= kStateHeaderDirty;
}

int DataLevelOf(const uint8_t *image, uint32_t blockSize) {
    if (image[kBlockCount] >= 0xFE)
        return 0;
    return std::min(15, FillLevel(keyed::Get16(image + kBlockHeader), blockSize));
}

// A new map group after the last one: two fresh map copies written at once
// (beyond every block the committed map names) and a directory byte.
void ExtendMap(Format2Handle &h) {
    File &file = h.file();
    const Layout &layout = file.layout;
    const uint32_t entries = layout.mapEntries;
    const uint32_t group = file.EndBlock() < 1 ? 0 : (file.EndBlock() - 1) / entries + 1;
    if (group < file.DirectoryLength() || group >= layout.blockSize - kDirectoryOffset ||
        uint64_t(group) * entries + entries > layout.maxLogical)
        RaiseError(h, kErrFileFull);
    std::vector<uint8_t> image(layout.blockSize, 0);
    const uint32_t first = group * entries + 1;
    image[0] = kMapBlock;
    image[kBlockHeader] = kMapBlock;
    Put24(image.data() + kBlockHeader + 1, first);
    image[kBlockHeader + 4] = kMapBlock;
    Put24(image.data() + kBlockHeader + 5, first + 1);
    for (uint32_t copy = first; copy <= first + 1; ++copy) {
        keyed::Put32(image.data() + 1, copy);
        WritePhysical(h, copy, image.data());
    }
    // The directory grows for groups skipped over too (none in a file this
    // engine grew), each with its free entries marked.
    for (uint32_t g = file.DirectoryLength(); g <= group; ++g)
        file.Directory()[g] = kDirHasFree;
    keyed::Put16(file.Extension() + 28, static_cast<uint16_t>(group + 1));
    file.SetEndBlock(first + 1);
    file.state |= kStateHeaderDirty;
}

} // namespace

uint32_t CurrentMapOf(File &file, uint32_t group) {
    const uint32_t first = group * file.layout.mapEntries + 1;
    return file.Directory()[group] & kDirSecondCopy ? first + 1 : first;
}

uint8_t *MapEntry(Format2Handle &h, uint32_t block, bool change) {
    File &file = h.file();
    if (block < 1)
        RaiseError(h, kErrBadAddress);
    const uint32_t group = (block - 1) / file.layout.mapEntries;
    const uint32_t entry = (block - 1) % file.layout.mapEntries;
    if (entry < kFirstEntry) // the map blocks never pass through the map
        RaiseError(h, kErrBadAddress);
    CacheBuffer &map = GroupMap(h, group);
    if (change)
        MarkGroupChanged(h, group, map);
    return map.image.data() + kBlockHeader + 4 * entry;
}

uint32_t PhysicalOf(Format2Handle &h, uint32_t block) {
    // An entry without a physical number stands for the block of the same
    // number. Reading never writes that into the map: an in-use entry keeps
    // its state, and the commit stores explicit numbers for what it moves.
    const uint32_t physical = Get24(MapEntry(h, block, false) + 1);
    return physical == 0 ? block : physical;
}

uint32_t GlancePhysical(File &file, uint32_t block) {
    if (const uint32_t known = RememberedPlace(file, block))
        return known;
    const uint32_t size = file.layout.blockSize, entries = file.layout.mapEntries;
    const uint32_t group = (block - 1) / entries, entry = (block - 1) % entries;
    if (block < 1 || entry < kFirstEntry || group >= file.DirectoryLength() || group >= size - kDirectoryOffset)
        return 0;
    // The current map copy as the cache holds it (with this process's
    // changes), else as the file does: a commit writes the other copy.
    const uint32_t copy = CurrentMapOf(file, group);
    const uint8_t *map = nullptr;
    if (const CacheBuffer *cached = file.cacheIndex.Find(copy))
        map = cached->map ? cached->image.data() : nullptr;
    else if (file.view)
        map = file.view->Covered(int64_t(copy) * size, size);
    if (!map || map[0] != kMapBlock)
        return 0;
    const uint32_t mapped = Get24(map + kBlockHeader + 4 * entry + 1);
    const uint32_t physical = mapped == 0 ? block : mapped; // an entry of 0: the block lies at its own number
    RememberPlace(file, block, physical);
    return physical;
}

uint32_t AllocateLogical(Format2Handle &h) {
    File &file = h.file();
    const uint32_t entries = file.layout.mapEntries;
    for (int round = 0; round < 2; ++round) {
        for (uint32_t group = file.allocCursor.group; group < file.DirectoryLength(); ++group) {
            uint8_t &directory = file.Directory()[group];
            if (!(directory & kDirHasFree))
                continue;
            CacheBuffer &map = GroupMap(h, group);
            uint32_t entry = group == file.allocCursor.group ? std::max(kFirstEntry, file.allocCursor.entry + 1)
                                                             : kFirstEntry;
            for (; entry < entries; ++entry) {
                const uint32_t logical = group * entries + entry + 1;
                if (logical >= file.layout.maxLogical)
                    break;
                if (map.image[kBlockHeader + 4 * entry] == kEntryFree) {
                    file.allocCursor = {group, entry};
                    return logical;
                }
            }
            // Entries handed out in this operation stay marked free until the
            // commit: only a group whose whole map was scanned loses the bit.
            if (group != file.allocCursor.group || file.allocCursor.entry < kFirstEntry) {
                directory &= static_cast<uint8_t>(~kDirHasFree);
                file.state |= kStateHeaderDirty;
            }
        }
        file.allocCursor = {file.DirectoryLength(), 0};
        if (round == 0)
            ExtendMap(h);
    }
    RaiseError(h, kErrFileFull);
}

uint32_t FileBlocks::FindDataBlock(int level) {
    Format2Handle &h = AsFormat2(h_);
    File &file = h.file();
    // The block added last, while it waits for the commit that gives it its
    // level in the map: only a changed buffer is taken, since the commit
    // and every drop of the changes make it clean or empty.
    if (const CacheBuffer *newest = ChangedBuffer(file, file.newestDataBlock))
        if (newest->image[0] == kDataBlock && newest->image[kBlockCount] < 0xFE &&
            DataLevelOf(newest->image.data(), file.layout.blockSize) >= level)
            return file.newestDataBlock;
    const uint32_t entries = file.layout.mapEntries;
    for (uint32_t group = 0; group < file.DirectoryLength(); ++group) {
        // The directory keeps each group's best level as of the last commit.
        if ((file.Directory()[group] & kDirLevel) < level)
            continue;
        const CacheBuffer &map = GroupMap(h, group);
        for (uint32_t entry = kFirstEntry; entry < entries; ++entry) {
            const uint8_t state = map.image[kBlockHeader + 4 * entry];
            if (IsDataState(state) && state - kDataStateFirst >= level)
                return group * entries + entry + 1;
        }
    }
    return 0;
}

void FileBlocks::PublishFillLevel(uint32_t block, int level) {
    Format2Handle &h = AsFormat2(h_);
    uint8_t *entry = MapEntry(h, block, true);
    entry[0] = static_cast<uint8_t>(kDataStateFirst + std::clamp(level, 0, 15));
    // The group gets a level if it had none, so that the search visits it.
    uint8_t &directory = h.file().Directory()[(block - 1) / h.layout().mapEntries];
    if ((directory & kDirLevel) == 0)
        directory |= static_cast<uint8_t>(std::clamp(level, 0, 15));
}

namespace {

// Writes one changed block to a spare physical block: the spare of a free
// logical block takes the block, and that free entry keeps the old physical
// block as its spare, so the committed map still reaches the old image.
void WriteChangedBlock(Format2Handle &h, CacheBuffer &buffer) {
    File &file = h.file();
    if (buffer.block == 0 || keyed::Get32(buffer.image.data() + 1) != buffer.block)
        RaiseError(h, kErrWriteFailed);
    file.state |= kStateHeaderDirty;
    const uint8_t type = buffer.image[0];
    if (type == kFreeBlock) {
        MapEntry(h, buffer.block, true)[0] = kEntryFree;
        BindBuffer(file, buffer, 0);
        buffer.dirty = false;
        return;
    }
    if (type != kDataBlock && type != kDictionaryBlock && type != kKeyDescriptionBlock && type != kKeyNodeBlock)
        RaiseError(h, kErrBadFileType);
    const uint32_t old = PhysicalOf(h, buffer.block);
    uint32_t target = old;
    // A block made since the last commit still has a free entry: the
    // committed map names nothing in use at its physical block, so it is
    // written there in place instead of taking a spare (which would leave
    // the file two physical blocks for each new one).
    if (MapEntry(h, buffer.block, false)[0] != kEntryFree) {
        const uint32_t spare = AllocateLogical(h);
        target = PhysicalOf(h, spare);
        uint8_t *spareEntry = MapEntry(h, spare, true);
        spareEntry[0] = kEntryFree;
        Put24(spareEntry + 1, old);
    }
    uint8_t *entry = MapEntry(h, buffer.block, true);
    entry[0] = type == kDataBlock ? static_cast<uint8_t>(kDataStateFirst + DataLevelOf(buffer.image.data(), file.layout.blockSize))
                                  : type;
    Put24(entry + 1, target);
    if (file.EndBlock() < target)
        file.SetEndBlock(target);
    WritePhysical(h, target, buffer.image.data());
    buffer.dirty = false;
}

// Writes a group's current map to its other copy and returns the directory
// byte that makes that copy current.
uint8_t WriteOtherMapCopy(Format2Handle &h, uint32_t group) {
    File &file = h.file();
    CacheBuffer &map = GroupMap(h, group);
    const uint32_t entries = file.layout.mapEntries;
    int level = 0;
    bool hasFree = false;
    for (uint32_t entry = kFirstEntry; entry < entries; ++entry) {
        const uint8_t state = map.image[kBlockHeader + 4 * entry];
        if (state > kDataStateFirst && state <= kDataStateLast)
            level = std::max(level, state - kDataStateFirst);
        hasFree |= state == kEntryFree && uint64_t(group) * entries + entry + 1 < file.layout.maxLogical;
    }
    const uint32_t first = group * entries + 1;
    const uint8_t directory = file.Directory()[group];
    const uint32_t other = directory & kDirSecondCopy ? first : first + 1;
    keyed::Put32(map.image.data() + 1, other);
    WritePhysical(h, other, map.image.data());
    BindBuffer(file, map, other);
    map.dirty = false;
    return static_cast<uint8_t>((directory & kDirSecondCopy) ^ kDirSecondCopy) | (hasFree ? kDirHasFree : 0) |
           static_cast<uint8_t>(level);
}

} // namespace

namespace {

// The fixed header and the header run as one write from offset 0.
void WriteHeaderWithLead(Format2Handle &h) {
    File &file = h.file();
    std::vector<uint8_t> span = file.headerLead;
    span.insert(span.end(), file.tables.begin(), file.tables.begin() + static_cast<std::ptrdiff_t>(file.RunLength()));
    const int64_t written = platform::WriteAt(file.fd, 0, span.data(), span.size());
    if (written != int64_t(span.size())) {
        if (written > 0)
            platform::WriteAt(file.fd, 0, file.headerLeadBefore.data(), file.headerLeadBefore.size());
        RaiseError(h, kErrWriteFailed);
    }
    file.headerLead.clear();
    file.headerLeadBefore.clear();
    file.headsChanged = false; // the lead holds the chain heads
}

// The plain images of blocks now written enciphered are spares once the
// commit has landed: they are overwritten with zeros, so that the file no
// longer holds the records in the clear. The commit stands whatever happens
// here, but a block left unscrubbed still holds records in the clear: the
// call reports the failed write rather than success.
void ScrubPlainBlocks(Format2Handle &h) {
    File &file = h.file();
    file.cipherChanging = false;
    file.cipherBefore.reset();
    const std::vector<uint8_t> zeros(file.layout.blockSize, 0);
    bool scrubbed = true;
    for (uint32_t physical : file.plainBlocks)
        scrubbed &= platform::WriteAt(file.fd, int64_t(physical) * file.layout.blockSize, zeros.data(), zeros.size()) ==
                    int64_t(zeros.size());
    file.plainBlocks.clear();
    if (!scrubbed)
        RaiseError(h, kErrWriteFailed);
}

} // namespace

void WriteHeaderRun(Format2Handle &h) {
    File &file = h.file();
    keyed::Put32(file.Extension() + 16, file.sequence[0]);
    keyed::Put32(file.Extension() + 20, file.sequence[1]);
    if (!file.headerLead.empty()) {
        WriteHeaderWithLead(h);
        file.committedTables = file.tables;
        file.state &= ~kStateHeaderDirty;
        return;
    }
    const size_t length = file.RunLength();
    const int64_t written = platform::WriteAt(file.fd, file.layout.TablesOffset(), file.tables.data(), length);
    if (written != int64_t(length)) {
        // Part of the run may have landed: the run the file had goes back,
        // so that the file stays as the last commit left it.
        if (written > 0)
            platform::WriteAt(file.fd, file.layout.TablesOffset(), file.committedTables.data(), length);
        RaiseError(h, kErrWriteFailed);
    }
    file.committedTables = file.tables;
    file.state &= ~kStateHeaderDirty;
}

void Commit(Format2Handle &h) {
    File &file = h.file();
    // The loop may add map buffers to the cache: by index. Released blocks
    // leave the map last: until the header lands, the committed map still
    // names their physical blocks, so none of them may become the spare
    // that another block of this commit is written to.
    for (bool released : {false, true})
        for (size_t i = 0; i < file.cache.size(); ++i) {
            CacheBuffer &buffer = *file.cache[i];
            if (buffer.dirty && !buffer.map && (buffer.image[0] == kFreeBlock) == released)
                WriteChangedBlock(h, buffer);
        }
    std::vector<std::pair<uint32_t, uint8_t>> directory;
    for (uint32_t group = 0; group < file.DirectoryLength(); ++group)
        if (file.Directory()[group] & kDirChanged)
            directory.emplace_back(group, WriteOtherMapCopy(h, group));
    for (auto &[group, byte] : directory)
        file.Directory()[group] = byte;
    file.allocCursor = file.searchCursor = MapCursor{};
    const bool headerWrites = (file.state & kStateHeaderDirty) || file.headsChanged;
    // Durable commits: what the new header names is on the disk before the
    // header is written, and the header itself before the call returns.
    const bool durable = headerWrites && h.env->durableCommits != 0;
    if (durable && !platform::FlushFile(file.fd))
        RaiseError(h, kErrWriteFailed);
    if (file.state & kStateHeaderDirty)
        WriteHeaderRun(h);
    if (file.headsChanged) {
        // After the run: a head that fails to land still names the chain's
        // old first record, which the committed map still reaches.
        if (platform::WriteAt(file.fd, kChainHeads, file.header + kChainHeads, kChainHeadsLength) != kChainHeadsLength)
            RaiseError(h, kErrSeekFailed);
        file.headsChanged = false;
    }
    if (durable && !platform::FlushFile(file.fd))
        RaiseError(h, kErrWriteFailed);
    // Blocks moved to other physical blocks: places found before are stale.
    ++file.contentGeneration;
    if (file.cipherChanging)
        ScrubPlainBlocks(h);
}

bool ReadChainHeads(File &file) {
    // The rest of the fixed header comes too: the number of keys changes
    // when a key is dropped.
    file.headsChanged = false;
    const int64_t length = kFixedHeaderSize - kChainHeads;
    return platform::ReadAt(file.fd, kChainHeads, file.header + kChainHeads, length) == length;
}

void ReadTables(Format2Handle &h) {
    File &file = h.file();
    const uint32_t capacity = file.layout.blockSize - kDirectoryOffset;
    uint32_t directoryLength = file.DirectoryLength();
    for (int attempt = 0; attempt < 3; ++attempt) {
        const size_t length = 4 * file.layout.keyCount + kExtensionSize + std::min(directoryLength, capacity);
        if (platform::ReadAt(file.fd, file.layout.TablesOffset(), file.tables.data(), length) != int64_t(length))
            RaiseError(h, kErrReadFailed);
        if (file.DirectoryLength() == directoryLength)
            break;
        directoryLength = file.DirectoryLength();
    }
    if (file.DirectoryLength() != directoryLength || directoryLength > capacity || directoryLength == 0)
        RaiseError(h, kErrBufferContents);
    file.committedTables = file.tables;
    file.sequence[0] = keyed::Get32(file.Extension() + 16);
    file.sequence[1] = keyed::Get32(file.Extension() + 20);
}

} // namespace orx::f2
