// Storing record images: fixed slots with a chain of deleted slots in the
// slot model; slotted, possibly compressed and continued parts in data
// blocks with space map entries in the block model.
#include "format1.h"
#include "slotted_block.h"

#include "core/errors.h"
#include "core/locks.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {
namespace {

constexpr uint32_t kSlotModelLimit = 0x7FFF0000;
constexpr uint8_t kRoomMap = 0x80;   // data block with room
constexpr uint8_t kNoRoomMap = 0x81; // data block without room
constexpr int kMostSlots = 255;
constexpr int kBlocksTriedWithoutRoom = 8;

// ---- Slot model ----------------------------------------------------------

uint32_t SlotGridStart(const Format1Handle &h) { return kFirstBlock + h.blockSize; }

void WriteSlot(Format1Handle &h, uint32_t address, const uint8_t *bytes, size_t length) {
    WriteSlotBytes(h, address, bytes, length, kErrEndOfFile);
}

std::vector<uint8_t> SlotImage(const Format1Handle &h, const RecordImage &record) {
    std::vector<uint8_t> image(h.layout().recordBufferLength, 0);
    std::copy(record.area.begin(), record.area.end(), image.begin());
    Put16(image.data() + record.area.size(), static_cast<uint16_t>(record.data.size()));
    std::copy(record.data.begin(), record.data.end(), image.begin() + record.area.size() + 2);
    return image;
}

uint32_t TakeSlot(Format1Handle &h) {
    File &file = h.file();
    const uint32_t head = Get32(file.header + 24);
    if (head != 0) {
        uint8_t deleted[5];
        if (ReadSlotBytes(h, head, deleted, sizeof deleted) != sizeof deleted)
            RaiseError(h, kErrReadFailed);
        const int32_t next = static_cast<int32_t>(Get32(deleted + 1));
        if (deleted[0] != 0xFF || next > 0)
            RaiseError(h, kErrDeletedChain);
        Put32(file.header + 24, 0u - static_cast<uint32_t>(next));
        file.state |= kStateHeaderDirty;
        return head;
    }
    if (file.EndAddress() < SlotGridStart(h))
        ReleaseBlock(h, AllocateBlock(h, kBlockKeyNode).address); // the first block, ready for a key node
    const uint32_t K = static_cast<uint32_t>(file.layout.recordBufferLength);
    const uint32_t end = file.EndAddress();
    const uint64_t slot = SlotGridStart(h) + (uint64_t(end) - SlotGridStart(h) + K - 1) / K * K;
    if (slot + K > kSlotModelLimit)
        RaiseError(h, kErrFileFull);
    Put32(file.header + 32, static_cast<uint32_t>(slot + K));
    file.state |= kStateHeaderDirty;
    return static_cast<uint32_t>(slot);
}

// ---- Block model -----------------------------------------------------------

bool HasRoom(const Layout &layout, SlottedBlock &block) {
    return block.Free() >= layout.fillThreshold && block.Count() < kMostSlots;
}

// The bytes of one part: key byte (0x80 on later parts), area, length (bit
// 15 when a further part follows), the data as stored, the next address.
std::vector<uint8_t> PartBytes(const Layout &layout, const RecordImage &record, size_t from, size_t length,
                               bool later, uint32_t next) {
    std::vector<uint8_t> part(record.area);
    if (later)
        part[0] |= 0x80;
    std::vector<uint8_t> stored;
    const uint8_t *data = record.data.data() + from;
    if (layout.compressed) {
        stored = CompressRecordData(data, length);
        stored.erase(stored.begin(), stored.begin() + 2); // its length becomes the length field
    } else {
        stored.assign(data, data + length);
    }
    part.resize(part.size() + 2);
    Put16(part.data() + record.area.size(), static_cast<uint16_t>(stored.size() | (next ? 0x8000 : 0)));
    part.insert(part.end(), stored.begin(), stored.end());
    if (next) {
        part.resize(part.size() + 4);
        Put32(part.data() + part.size() - 4, next);
    }
    return part;
}

int PartSize(Format1Handle &h, SlottedBlock &block, int slot) {
    const Layout &layout = h.layout();
    const uint32_t offset = block.Offset(slot);
    if (offset == 0 || (offset & 0x8000) || offset + 3 + layout.primaryKeyLength > uint32_t(layout.usable))
        RaiseError(h, kErrOffset);
    const uint16_t field = Get16(block.Data() + offset + 1 + layout.primaryKeyLength);
    const int size = layout.primaryKeyLength + 3 + (field & 0x7FFF) + ((field & 0x8000) ? 4 : 0);
    if (offset + size > uint32_t(layout.usable))
        RaiseError(h, kErrOffset);
    return size;
}

void UpdateSpaceMap(Format1Handle &h, SlottedBlock &block, bool hadRoom) {
    File &file = h.file();
    const bool room = HasRoom(file.layout, block);
    if (!room) {
        SetSpaceMapEntry(h, block.address, kNoRoomMap);
        if (file.currentDataBlock == block.address)
            file.currentDataBlock = 0;
    } else {
        if (!hadRoom)
            SetSpaceMapEntry(h, block.address, kRoomMap);
        file.currentDataBlock = block.address;
    }
}

bool Fits(const Layout &layout, SlottedBlock &block, int size) {
    return block.Count() < kMostSlots && block.Free() >= size + 2 && block.Free() >= layout.fillThreshold;
}

// A data block with room for size bytes: the current one, one the space maps
// offer, or a new one.
SlottedBlock FindDataBlock(Format1Handle &h, int size) {
    File &file = h.file();
    const Layout &layout = file.layout;
    if (file.currentDataBlock) {
        CacheBuffer &current = ReadBlock(h, file.currentDataBlock, kAnyBlock);
        if (current.bytes[0] == kBlockData) {
            SlottedBlock block = LoadSlottedBlock(h, file.currentDataBlock, kBlockData);
            if (Fits(layout, block, size))
                return block;
        }
    }
    uint32_t map = Get32(file.header + 24);
    if (map == 0)
        map = kFirstBlock;
    int triedWithoutRoom = 0;
    bool examined = false;
    while (PositionNumber(layout, map) < PositionNumber(layout, file.EndAddress()) &&
           triedWithoutRoom < kBlocksTriedWithoutRoom) {
        std::vector<uint8_t> entries;
        {
            CacheBuffer &mapBlock = ReadBlock(h, map, kBlockSpaceMap);
            entries.assign(mapBlock.bytes.begin() + 6, mapBlock.bytes.begin() + 6 + layout.usable);
        }
        for (int e = 1; e < layout.usable && triedWithoutRoom < kBlocksTriedWithoutRoom; ++e) {
            const uint32_t address = map + static_cast<uint32_t>(e) * layout.blockSize;
            if (entries[e] != kRoomMap || address == file.currentDataBlock)
                continue;
            examined = true;
            SlottedBlock block = LoadSlottedBlock(h, address, kBlockData);
            if (block.Count() < kMostSlots && block.Free() >= size + 2)
                return block;
            ++triedWithoutRoom;
        }
        map += static_cast<uint32_t>(layout.usable) * layout.blockSize;
        if (!examined && PositionNumber(layout, map) < PositionNumber(layout, file.EndAddress())) {
            Put32(file.header + 24, map);
            file.state |= kStateHeaderDirty;
        }
    }
    return NewSlottedBlock(h, kBlockData);
}

uint32_t StorePart(Format1Handle &h, const std::vector<uint8_t> &part) {
    if (static_cast<int64_t>(part.size()) > LargestPart(h.blockSize))
        RaiseError(h, kErrRecordSize); // writers check first; this keeps the block whole
    SlottedBlock block = FindDataBlock(h, static_cast<int>(part.size()));
    const int slot = block.Add(part.data(), static_cast<int>(part.size()));
    StoreSlottedBlock(h, block);
    UpdateSpaceMap(h, block, true);
    return block.address | static_cast<uint32_t>(slot);
}

// Every part but the last holds the maximum data length.
size_t DataPerPart(const Layout &layout) { return static_cast<size_t>(std::max<int32_t>(layout.maxDataLength, 1)); }

size_t PartCount(const Layout &layout, const RecordImage &record) {
    return record.data.empty() ? 1 : (record.data.size() + DataPerPart(layout) - 1) / DataPerPart(layout);
}

// Part p of a record; next is the address of the part after it (0: none).
std::vector<uint8_t> NthPart(const Layout &layout, const RecordImage &record, size_t p, uint32_t next) {
    const size_t from = p * DataPerPart(layout);
    const size_t length = std::min(DataPerPart(layout), record.data.size() - std::min(from, record.data.size()));
    return PartBytes(layout, record, from, length, p > 0, next);
}

// Stores the parts of a record, the last first so that each part knows the
// address of the next. Returns the first part's address.
uint32_t StoreParts(Format1Handle &h, const RecordImage &record) {
    uint32_t next = 0;
    for (size_t p = PartCount(h.layout(), record); p-- > 0;)
        next = StorePart(h, NthPart(h.layout(), record, p, next));
    return next;
}

// Removes one part from its block, closing the gap. Returns the next part.
uint32_t RemovePart(Format1Handle &h, uint32_t address) {
    const Layout &layout = h.layout();
    const int slot = static_cast<int>(address & 0xFF);
    if (slot == 0)
        RaiseError(h, kErrBadAddress);
    SlottedBlock block = LoadSlottedBlock(h, address & ~0xFFu, kBlockData);
    if (slot > block.Count())
        RaiseError(h, kErrOffset);
    const bool hadRoom = HasRoom(layout, block);
    const uint32_t offset = block.Offset(slot);
    const int size = PartSize(h, block, slot);
    const uint16_t field = Get16(block.Data() + offset + 1 + layout.primaryKeyLength);
    const uint32_t next = (field & 0x8000) ? Get32(block.Data() + offset + size - 4) : 0;
    if (static_cast<int>(offset) < block.Lowest())
        RaiseError(h, kErrOffset);
    block.Remove(slot, size);
    File &file = h.file();
    if (block.Count() == 0) {
        StoreSlottedBlock(h, block);
        ReleaseBlock(h, block.address);
        if (file.currentDataBlock == block.address)
            file.currentDataBlock = 0;
        return next;
    }
    StoreSlottedBlock(h, block);
    if (HasRoom(layout, block))
        UpdateSpaceMap(h, block, hadRoom);
    return next;
}

// A record of one part whose new part still fits its block takes the old
// part's place: the parts below it move by the difference in size. False
// when the record must move.
bool RewriteInPlace(Format1Handle &h, uint32_t address, const RecordImage &record) {
    const Layout &layout = h.layout();
    if (record.data.size() > DataPerPart(layout))
        return false;
    const int slot = static_cast<int>(address & 0xFF);
    SlottedBlock block = LoadSlottedBlock(h, address & ~0xFFu, kBlockData);
    if (slot == 0 || slot > block.Count())
        RaiseError(h, kErrBadAddress);
    const uint32_t offset = block.Offset(slot);
    const int oldSize = PartSize(h, block, slot);
    if (Get16(block.Data() + offset + 1 + layout.primaryKeyLength) & 0x8000)
        return false; // the old record continues in further parts
    const std::vector<uint8_t> part = PartBytes(layout, record, 0, record.data.size(), false, 0);
    const int difference = static_cast<int>(part.size()) - oldSize;
    const int lowest = block.Lowest();
    if (difference > block.Free() || static_cast<int>(offset) < lowest)
        return false;
    const bool hadRoom = HasRoom(layout, block);
    LockRecordOrRaise(h, address);
    const uint32_t placed = block.Resize(slot, difference);
    std::memcpy(block.Data() + placed, part.data(), part.size());
    StoreSlottedBlock(h, block);
    if (!HasRoom(layout, block) || !hadRoom)
        UpdateSpaceMap(h, block, hadRoom);
    return true;
}

} // namespace

uint32_t InsertRecord(Format1Handle &h, const RecordImage &record, bool counted, bool lock) {
    File &file = h.file();
    uint32_t address;
    if (!lock)
        ReleaseRecordLock(h);
    if (file.layout.blockModel) {
        address = StoreParts(h, record);
        if (lock)
            LockRecord(h, address, 1); // busy is tolerated for a record just made
    } else {
        address = TakeSlot(h);
        if (lock)
            LockRecordOrRaise(h, address);
        std::vector<uint8_t> image = SlotImage(h, record);
        WriteSlot(h, address, image.data(), image.size());
    }
    if (counted)
        ++file.recordCount;
    file.state |= kStateHeaderDirty;
    return address;
}

uint32_t RewriteRecord(Format1Handle &h, uint32_t address, const RecordImage &record) {
    if (!h.layout().blockModel) {
        LockRecordOrRaise(h, address);
        std::vector<uint8_t> image = SlotImage(h, record);
        WriteSlot(h, address, image.data(), image.size());
        return address;
    }
    if (RewriteInPlace(h, address, record))
        return address;
    // Otherwise the parts are stored anew at a new address.
    const uint32_t count = h.file().recordCount;
    DeleteRecord(h, address);
    h.file().recordCount = count;
    return InsertRecord(h, record, false, true);
}

void CheckRecordFits(Format1Handle &h, const RecordImage &record) {
    const Layout &layout = h.layout();
    if (static_cast<int64_t>(record.data.size()) > MostRecordData(layout))
        RaiseError(h, kErrRecordSize);
    if (!layout.blockModel)
        return;
    const size_t parts = PartCount(layout, record);
    const int64_t largest = RecordPartSize(layout.primaryKeyLength, layout.maxDataLength + (layout.compressed ? 1 : 0),
                                           parts > 1);
    if (largest <= LargestPart(layout.blockSize))
        return; // no part of this file can be too large
    for (size_t p = 0; p < parts; ++p) {
        const uint32_t next = p + 1 < parts ? 1 : 0; // stands in for the next part's address
        if (static_cast<int64_t>(NthPart(layout, record, p, next).size()) > LargestPart(layout.blockSize))
            RaiseError(h, kErrRecordSize);
    }
}

void DeleteRecord(Format1Handle &h, uint32_t address) {
    File &file = h.file();
    if (file.recordCount > 0)
        --file.recordCount;
    file.state |= kStateHeaderDirty;
    if (file.layout.blockModel) {
        for (int parts = 0; address != 0; ++parts) {
            if (parts > kMostRecordParts)
                RaiseError(h, kErrOffset); // parts that go round in a circle
            address = RemovePart(h, address);
        }
    } else {
        if (LockRecord(h, address, 5) != 0)
            RaiseError(h, kErrBusy);
        uint8_t deleted[5] = {0xFF};
        Put32(deleted + 1, 0u - Get32(file.header + 24));
        WriteSlot(h, address, deleted, sizeof deleted);
        Put32(file.header + 24, address);
    }
    h.saved.recordAddress = 0;
    h.result.recordAddress = 0;
}

} // namespace orx::f1
