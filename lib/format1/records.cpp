// Reading record images: fixed slots in the slot model, parts in slotted data
// blocks (compressed or plain, possibly continued) in the block model.
#include "format1.h"

#include "core/errors.h"
#include "core/locks.h"

#include <cstring>
#include <set>

namespace orx::f1 {
namespace {

constexpr uint8_t kContinuationPart = 0x80;
constexpr uint16_t kFurtherPart = 0x8000;

// One part of a record in a data block, checked against the block.
struct Part {
    const uint8_t *bytes; // the key length byte
    int32_t storedLength; // data bytes as stored (compressed form's length when compressed)
    bool continues;
    uint32_t next;
};

// The data block at address: the one the part before was found in when it
// still holds (records a scan visits in the order they are stored), else
// from PeekBlock.
const uint8_t *DataBlockAt(Format1Handle &h, uint32_t address) {
    const File &file = h.file();
    if (h.dataBlock.address == address && StillHeld(file, h.dataBlock))
        return h.dataBlock.bytes;
    const uint8_t *block = PeekBlock(h, address, kAnyBlock);
    h.dataBlock = KeepBlock(file, address, block);
    return block;
}

Part FindPart(Format1Handle &h, uint32_t address) {
    const Layout &layout = h.layout();
    const uint32_t slot = address & 0xFF;
    if (slot == 0)
        RaiseError(h, kErrInvalidKey);
    const uint8_t *block = DataBlockAt(h, address & ~0xFFu);
    const uint8_t *data = block + 6;
    if (block[0] != kBlockData || slot > block[5])
        RaiseError(h, kErrInvalidKey);
    const uint32_t offset = Get16(data + 2 * slot);
    if (offset == 0)
        RaiseError(h, kErrInvalidKey);
    const int32_t areaLength = layout.primaryKeyLength;
    if ((offset & 0x8000) || offset + 1 + areaLength + 2 > static_cast<uint32_t>(layout.usable))
        RaiseError(h, kErrOffset);
    Part part;
    part.bytes = data + offset;
    const uint16_t lengthField = Get16(part.bytes + 1 + areaLength);
    part.storedLength = lengthField & 0x7FFF;
    part.continues = lengthField & kFurtherPart;
    const int32_t total = areaLength + 3 + part.storedLength;
    if (total > layout.recordBufferLength)
        RaiseError(h, kErrRecordSize);
    if (offset + total + (part.continues ? 4 : 0) > static_cast<uint32_t>(layout.usable))
        RaiseError(h, kErrOffset);
    part.next = part.continues ? Get32(part.bytes + total) : 0;
    return part;
}

// The data of a part, decompressed when the file compresses: into out.
int32_t PartData(Format1Handle &h, const Part &part, uint8_t *out) {
    const Layout &layout = h.layout();
    const uint8_t *stored = part.bytes + 3 + layout.primaryKeyLength;
    if (!layout.compressed) {
        std::memcpy(out, stored, part.storedLength);
        return part.storedLength;
    }
    int32_t length = DecompressRecordData(stored, part.storedLength, out, layout.maxDataLength);
    if (length < 0) // invalid tokens, or more data than a record may hold
        RaiseError(h, kErrDecompression);
    return length;
}

// A record slot's image as read: a free slot, a length beyond the slot.
void CheckSlotImage(Format1Handle &h, const uint8_t *record) {
    const Layout &layout = h.layout();
    if (record[0] == 0xFF)
        RaiseError(h, kErrKeyHeaderAddress);
    const int32_t length = Get16(record + 1 + layout.primaryKeyLength) + layout.primaryKeyLength + 3;
    if (length > layout.recordBufferLength)
        RaiseError(h, kErrRecordLength);
}

// The key area's length byte and the data length of a first part or slot,
// checked against what the file's records hold.
int32_t CheckedDataLength(Format1Handle &h, uint8_t keyLengthByte, int32_t dataLength) {
    const Layout &layout = h.layout();
    if ((keyLengthByte & 0x7F) > layout.primaryKeyLength)
        RaiseError(h, kErrKeySize);
    if (dataLength > layout.maxDataLength)
        RaiseError(h, kErrRecordSize);
    return dataLength;
}

void ReadSlot(Format1Handle &h, uint32_t address, uint8_t *record) {
    const Layout &layout = h.layout();
    const int64_t got = ReadSlotBytes(h, address, record, layout.recordBufferLength);
    if (got < 0)
        RaiseError(h, kErrSeekFailed);
    if (got < layout.primaryKeyLength + 3)
        RaiseError(h, kErrTruncatedRead);
    if (got < layout.recordBufferLength)
        RaiseError(h, kErrReadFailed);
    CheckSlotImage(h, record);
}

// A slot the file view shows whole, with no held slot write over it: the
// record image in place, else null.
const uint8_t *SlotInView(Format1Handle &h, uint32_t address) {
    File &file = h.file();
    if (!file.view || !file.pendingSlots.empty())
        return nullptr;
    return file.view->At(address, static_cast<size_t>(file.layout.recordBufferLength));
}

void ReadFirstPart(Format1Handle &h, uint32_t address, uint8_t *record) {
    const Layout &layout = h.layout();
    Part part = FindPart(h, address);
    h.continuationAddress = part.next;
    std::memcpy(record, part.bytes, 1 + layout.primaryKeyLength);
    const int32_t length = PartData(h, part, record + 3 + layout.primaryKeyLength);
    Put16(record + 1 + layout.primaryKeyLength, static_cast<uint16_t>(length));
}

} // namespace

void ReadRecord(Format1Handle &h, int64_t address) {
    const Layout &layout = h.layout();
    uint8_t *record = h.records[0].data();
    const uint32_t at = static_cast<uint32_t>(address < 0 ? -address : address);
    if (address > 0)
        LockRecordOrRaise(h, at);
    h.lastRecordAddress = at;
    h.continuationAddress = 0;
    if (layout.maxDataLength == 0) { // a file of keys only keeps no records
        std::memset(record, 0, layout.recordBufferLength);
        h.recordDataLength = 0;
        return;
    }
    if (layout.blockModel)
        ReadFirstPart(h, at, record);
    else
        ReadSlot(h, at, record);
    h.recordDataLength = CheckedDataLength(h, record[0], Get16(record + 1 + layout.primaryKeyLength) & 0x7FFF);
}

int32_t ReadRecordStraight(Format1Handle &h, uint32_t address, uint8_t *buffer, int32_t size) {
    const Layout &layout = h.layout();
    const int32_t area = layout.primaryKeyLength;
    if (layout.maxDataLength == 0 || address == 0)
        return -1;
    int32_t length;
    uint8_t keyLengthByte;
    if (!layout.blockModel) {
        const uint8_t *image = SlotInView(h, address);
        if (!image)
            return -1;
        CheckSlotImage(h, image);
        keyLengthByte = image[0];
        length = CheckedDataLength(h, keyLengthByte, Get16(image + 1 + area) & 0x7FFF);
        if (size < area + length)
            return -1;
        std::memcpy(buffer, image + 1, area);
        std::memcpy(buffer + area, image + 3 + area, length);
    } else {
        // Data decoded into the caller's buffer needs room for the most a
        // record holds: the decoder stops there.
        if (size < area + layout.maxDataLength)
            return -1;
        const Part part = FindPart(h, address);
        if (part.continues)
            return -1;
        keyLengthByte = part.bytes[0];
        length = CheckedDataLength(h, keyLengthByte, PartData(h, part, buffer + area));
        std::memcpy(buffer, part.bytes + 1, area);
    }
    // What the general way leaves in the record buffer and is asked later:
    // the key length byte and the data length.
    h.records[0][0] = keyLengthByte;
    h.lastRecordAddress = address;
    h.continuationAddress = 0;
    h.recordDataLength = length;
    return area + length;
}

void ReadContinuation(Format1Handle &h, std::vector<uint8_t> &out) {
    if (h.continuationAddress == 0)
        return;
    std::set<uint32_t> visited;
    std::vector<uint8_t> data(h.layout().recordBufferLength);
    for (uint32_t address = h.continuationAddress; address != 0;) {
        if (!visited.insert(address).second || visited.size() > kMostRecordParts)
            RaiseError(h, kErrOffset); // a chain of parts that loops
        Part part = FindPart(h, address);
        if (!(part.bytes[0] & kContinuationPart))
            RaiseError(h, kErrOffset);
        const int32_t length = PartData(h, part, data.data());
        out.insert(out.end(), data.begin(), data.begin() + length);
        address = part.next;
    }
}

} // namespace orx::f1
