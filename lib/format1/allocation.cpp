// Allocating and releasing blocks: space map groups in the block model, the
// free-block chain and the deleted-slot grid in the slot model.
#include "format1.h"

#include "core/errors.h"

#include <cstring>

namespace orx::f1 {
namespace {

// Where the next block would start, rounded up to 512, must not exceed this, or the slot model
// raises kErrFileFull.
constexpr uint32_t kSlotModelLimit = 0x7FFF0000;

struct MapPlace {
    uint32_t mapAddress; // the space map block of the group
    int entry;           // the block's entry in it
};

// Each group is usable blocks whose first is its space map. For example, with usable 10 and
// blockSize 1024, an offset 25 blocks past kFirstBlock is block 25 in group 2, so it is entry 5 of
// the map 20 blocks past kFirstBlock, with segment times 256 added to that address.
MapPlace PlaceInMap(const Layout &layout, uint32_t address) {
    int segment;
    int64_t offset;
    SplitAddress(layout, address, &segment, &offset);
    const int64_t block = (offset - kFirstBlock) / layout.blockSize;
    const int64_t group = block / layout.usable;
    return {static_cast<uint32_t>(kFirstBlock + group * layout.usable * layout.blockSize + segment * 256),
            static_cast<int>(block % layout.usable)};
}

// Makes a freshly appended or reused block a space map block of its group.
void MakeSpaceMap(CacheBuffer &block) {
    // Entry 0 of a map is the map block itself, so marking it taken keeps memchr in the allocator
    // from handing the map out as a free block.
    block.bytes[0] = kBlockSpaceMap;
    block.bytes[6] = kBlockSpaceMap;
    block.dirty = true;
}

// A hint only moves to an earlier position, or is set when it is 0, so it keeps pointing at the
// earliest group known to qualify.
void SetHint(Format1Handle &h, int headerOffset, uint32_t mapAddress) {
    File &file = h.file();
    const uint32_t current = Get32(file.header + headerOffset);
    if (current == 0 || PositionNumber(file.layout, current) > PositionNumber(file.layout, mapAddress)) {
        Put32(file.header + headerOffset, mapAddress);
        file.state |= kStateHeaderDirty;
    }
}

CacheBuffer &AllocateInBlockModel(Format1Handle &h, uint8_t type) {
    File &file = h.file();
    const Layout &layout = file.layout;
    // The hint at header offset 28 names the earliest map that may have a free entry; 0 means
    // start at the first group.
    uint32_t map = Get32(file.header + 28);
    if (map == 0)
        map = kFirstBlock;
    for (uint64_t groups = 0;; ++groups) {
        if (groups > (uint64_t(1) << 24))
            RaiseError(h, kErrFileFull);
        // A map address equal to the end of the file means the group does not exist yet, so its
        // map block is appended and formatted here.
        const bool append = map == file.EndAddress();
        CacheBuffer &mapBlock = ReadBlock(h, map, append ? kBlockNew : kBlockSpaceMap);
        if (append)
            MakeSpaceMap(mapBlock);
        const uint8_t *entries = mapBlock.bytes.data() + 6;
        const void *free = std::memchr(entries, 0, layout.usable);
        if (free) {
            const int entry = static_cast<int>(static_cast<const uint8_t *>(free) - entries);
            if (Get32(file.header + 28) != map) {
                Put32(file.header + 28, map);
                file.state |= kStateHeaderDirty;
            }
            const uint32_t address = map + static_cast<uint32_t>(entry) * layout.blockSize;
            CacheBuffer &block = ReadBlock(h, address, kBlockNew);
            // Bytes 1 to 4 hold the block's own address, which ReadBlock checks on every load, so
            // clearing starts at byte 5.
            std::memset(block.bytes.data() + 5, 0, h.blockSize - 5);
            block.bytes[0] = type;
            block.dirty = true;
            SetSpaceMapEntry(h, address, type);
            return block;
        }
        const uint64_t next = uint64_t(map) + uint64_t(layout.usable) * layout.blockSize;
        int segment;
        int64_t offset;
        SplitAddress(layout, map, &segment, &offset);
        // The next group is used only while it still ends below this segment file's size limit, or
        // when there is no limit.
        if (file.sizeLimit == 0 || offset + int64_t(layout.usable) * layout.blockSize < file.sizeLimit) {
            if (next > 0x7FFFFF00u)
                RaiseError(h, kErrFileFull);
            map = static_cast<uint32_t>(next);
            continue;
        }
        // This segment file is full: go on in the next one.
        const int nextSegment = segment + 1;
        // The segment number is added to addresses as a multiple of 256, so it must stay below
        // blockSize / 256 as well as below kMaxSegmentFiles.
        if (nextSegment * 256 >= static_cast<int>(layout.blockSize) || nextSegment >= kMaxSegmentFiles)
            RaiseError(h, kErrFileFull);
        map = kFirstBlock + static_cast<uint32_t>(nextSegment) * 256;
        // header[248] is the highest segment opened so far; a new one is created and the end
        // address moves into it.
        if (nextSegment > file.header[248]) {
            OpenSegment(h, nextSegment); // creates it
            Put32(file.header + 32, map);
            file.state |= kStateHeaderDirty;
        }
    }
}

CacheBuffer &AllocateInSlotModel(Format1Handle &h, uint8_t type) {
    File &file = h.file();
    const Layout &layout = file.layout;
    const uint32_t head = Get32(file.header + 28);
    if (head != 0) {
        CacheBuffer &block = ReadBlock(h, head, kBlockNew);
        // Pops the free chain: a released block keeps the next link in bytes 6 to 9, as
        // ReleaseBlock stores it.
        Put32(file.header + 28, Get32(block.bytes.data() + 6));
        std::memset(block.bytes.data() + 6, 0, 4);
        block.bytes[0] = type;
        block.dirty = true;
        file.state |= kStateHeaderDirty;
        return block;
    }
    const uint32_t end = file.EndAddress();
    const uint64_t rounded = (uint64_t(end) + 511) / 512 * 512;
    if (rounded > kSlotModelLimit)
        RaiseError(h, kErrFileFull);
    // Whole record slots of the grid in the gap become deleted slots.
    const uint32_t K = static_cast<uint32_t>(layout.recordBufferLength);
    const uint32_t gridStart = kFirstBlock + h.blockSize;
    if (end >= gridStart) {
        // Rounds up to the next whole slot of the grid. For example, 250 bytes past gridStart with
        // K of 100 gives a first slot at 300, which is converted only if 400 is not past rounded.
        uint32_t slot = gridStart + (end - gridStart + K - 1) / K * K;
        for (; slot + K <= rounded; slot += K) {
            uint8_t deleted[5] = {0xFF};
            // Each converted slot is marked 0xFF and stores the old head of the deleted chain at
            // offset 24, negated, before becoming the new head.
            Put32(deleted + 1, 0u - Get32(file.header + 24));
            WriteSlotBytes(h, slot, deleted, sizeof deleted, kErrWriteFailed);
            Put32(file.header + 24, slot);
        }
    }
    // ReadBlock creates a new block only at the end address, so the end must be moved to the
    // rounded address first.
    Put32(file.header + 32, static_cast<uint32_t>(rounded));
    file.state |= kStateHeaderDirty;
    CacheBuffer &block = ReadBlock(h, static_cast<uint32_t>(rounded), kBlockNew);
    block.bytes[0] = type;
    block.dirty = true;
    return block;
}

} // namespace

// In the block model the segment number goes above bit 24 and the offset is counted in 256-byte
// units. For example, segment 1 at 1024 bytes past kFirstBlock gives (1 << 24) | 4.
uint64_t PositionNumber(const Layout &layout, uint32_t address) {
    if (!layout.blockModel)
        return address;
    int segment;
    int64_t offset;
    SplitAddress(layout, address, &segment, &offset);
    return uint64_t(segment) << 24 | uint64_t((offset - kFirstBlock) / 256);
}

CacheBuffer &AllocateBlock(Format1Handle &h, uint8_t type) {
    return h.layout().blockModel ? AllocateInBlockModel(h, type) : AllocateInSlotModel(h, type);
}

void SetSpaceMapEntry(Format1Handle &h, uint32_t address, uint8_t type) {
    const MapPlace place = PlaceInMap(h.layout(), address);
    CacheBuffer &map = ReadBlock(h, place.mapAddress, kBlockSpaceMap);
    uint8_t &entry = map.bytes[6 + place.entry];
    // An unchanged entry leaves both the map and the hints untouched.
    if (entry == type)
        return;
    entry = type;
    map.dirty = true;
    // A freed block moves the free-entry hint earlier; a free or data block also moves the hint at
    // header offset 24.
    if (type == 0)
        SetHint(h, 28, place.mapAddress);
    if (type == 0 || type == kBlockData)
        SetHint(h, 24, place.mapAddress);
}

void ReleaseBlock(Format1Handle &h, uint32_t address) {
    File &file = h.file();
    CacheBuffer &block = ReadBlock(h, address, kAnyBlock);
    block.bytes[0] = 0;
    std::memset(block.bytes.data() + 5, 0, h.blockSize - 5);
    block.dirty = true;
    if (file.layout.blockModel) {
        SetSpaceMapEntry(h, address, 0);
    } else {
        // Pushes the block onto the free chain that AllocateInSlotModel pops.
        Put32(block.bytes.data() + 6, Get32(file.header + 28));
        Put32(file.header + 28, address);
        file.state |= kStateHeaderDirty;
    }
}

} // namespace orx::f1
