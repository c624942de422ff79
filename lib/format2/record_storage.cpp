#include "record_storage.h"

#include "data_block.h"

#include "core/errors.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace orx::f2 {
namespace {

constexpr uint32_t kMostBlockNumber = 0x7FFFFF; // 23 bits of a record address
// A piece needing this many sixteenths of a block or more gets a new block.
constexpr int kOwnBlockLevel = 14;

int SlotOf(uint32_t address) { return static_cast<int>(address & 0xFF); }
uint32_t BlockOf(uint32_t address) { return address >> 8; }

// The vector holds exactly these bytes. Sized, not assigned: a vector that
// keeps the length of the last record's part takes the next one without
// any allocation or fill.
void TakeBytes(std::vector<uint8_t> &to, const uint8_t *from, size_t n) {
    to.resize(n);
    if (n > 0)
        std::memcpy(to.data(), from, n);
}

} // namespace

int32_t RecordStorage::Fetch(uint32_t address, bool lock, Piece &piece) {
    return FetchInto(address, lock, piece, piece.next);
}

int32_t RecordStorage::FetchInto(uint32_t address, bool lock, Record &piece, uint32_t &next) {
    if (lock)
        owner_.LockRecordOrRaise(address);
    // The piece's vectors keep their room for the next read: they are sized
    // to what is read, and only a piece that is read whole counts.
    piece.sequence = 0;
    next = 0;
    if (layout_.maxData == 0) {
        piece.area.clear();
        piece.data.clear();
        return kErrOkay;
    }
    const int slot = SlotOf(address);
    if (slot == 0 || BlockOf(address) == 0) // block 0 is the header
        return kErrInvalidKey;
    const uint32_t blockSize = blocks_.BlockSize();
    const uint8_t *image = blocks_.Read(BlockOf(address), kAnyBlock);
    PieceSpan span;
    if (image[0] != kDataBlock || slot > CountOf(image) || keyed::Get16(image + kBlockHeader + 2 * slot) == 0)
        return kErrInvalidKey;
    if (!ReadPieceHead(image, blockSize, slot, layout_.keyArea, span))
        blocks_.Raise(kErrOffset);
    if (layout_.keyArea + span.storedLength + 3 > layout_.RecordBuffer() + (layout_.compressed ? 1 : 0))
        return kErrRecordSize;
    if (!PieceInside(span, blockSize))
        blocks_.Raise(kErrOffset);

    const uint8_t *at = image + kBlockHeader + span.offset;
    TakeBytes(piece.area, at, 1 + layout_.keyArea);
    const uint8_t *stored = at + 3 + layout_.keyArea;
    if (layout_.compressed) {
        piece.data.resize(layout_.maxData);
        const int32_t length = keyed::DecompressRecordData(stored, span.storedLength, piece.data.data(), layout_.maxData);
        if (length == keyed::kDecompressInvalid)
            blocks_.Raise(kErrDecompression);
        if (length < 0)
            return kErrRecordSize; // more than a piece holds
        piece.data.resize(static_cast<size_t>(length));
    } else {
        TakeBytes(piece.data, stored, span.storedLength);
    }
    piece.sequence = keyed::Get32(stored + span.storedLength);
    next = span.continues ? keyed::Get32(stored + span.storedLength + 4) : 0;
    if ((piece.area[0] & 0x7F) > layout_.keyArea)
        return kErrKeySize;
    if (piece.data.size() > layout_.maxData)
        return kErrRecordSize;
    return kErrOkay;
}

int32_t RecordStorage::Read(uint32_t address, bool lock, Record &record) {
    // The first piece into a buffer of the storage's own, traded with the
    // record's once it is read: their vectors keep their room from one read
    // to the next, so a read of a record of one piece allocates nothing, and
    // a failed read leaves the record as it was.
    uint32_t next = 0;
    if (const int32_t result = FetchInto(address, lock, first_, next))
        return result;
    record.area.swap(first_.area);
    record.data.swap(first_.data);
    record.sequence = first_.sequence;
    if (next == 0)
        return kErrOkay;
    Piece piece;
    std::set<uint32_t> seen{address};
    for (; next != 0; next = piece.next) {
        // A later piece continues this record, with its sequence number, once.
        if (!seen.insert(next).second || Fetch(next, false, piece) != kErrOkay ||
            !(piece.area[0] & kContinuationPiece) || piece.sequence != record.sequence)
            blocks_.Raise(kErrOffset);
        record.data.insert(record.data.end(), piece.data.begin(), piece.data.end());
    }
    return kErrOkay;
}

std::vector<uint8_t> RecordStorage::CheckedPieceBytes(const Record &record, size_t p, uint32_t next) {
    std::vector<uint8_t> bytes = PieceBytes(layout_, record, p, next);
    // With its slot entry the piece must fit an empty block.
    if (bytes.empty() || bytes.size() + 2 > NewBlockFree(blocks_.BlockSize()))
        blocks_.Raise(kErrRecordSize);
    return bytes;
}

void RecordStorage::CheckFits(const Record &record) {
    if (layout_.maxData == 0)
        return;
    const size_t pieces = layout_.PieceCount(record.data.size());
    const uint32_t largest =
        PieceSize(layout_.keyArea, layout_.maxData + (layout_.compressed ? 1 : 0), pieces > 1) + 2;
    if (largest <= NewBlockFree(blocks_.BlockSize()) && layout_.maxData < kAnotherPiece - 1)
        return; // no piece of this file can be too large
    for (size_t p = 0; p < pieces; ++p)
        CheckedPieceBytes(record, p, p + 1 < pieces ? 1 : 0); // 1 stands in for the next address
}

uint32_t RecordStorage::Store(const Record &record, bool counted) {
    uint32_t first = 0;
    if (layout_.maxData != 0) {
        CheckFits(record);
        // The last piece first, so that each piece knows the next one's address.
        for (size_t p = layout_.PieceCount(record.data.size()); p-- > 0;)
            first = PlacePiece(CheckedPieceBytes(record, p, first));
        owner_.LockNewRecord(first);
    }
    if (counted)
        owner_.CountRecords(1);
    return first;
}

std::vector<uint32_t> RecordStorage::ChainOf(uint32_t address) {
    std::vector<uint32_t> chain;
    std::set<uint32_t> seen;
    while (address != 0) {
        if (!seen.insert(address).second)
            blocks_.Raise(kErrOffset); // pieces that go round in a circle
        chain.push_back(address);
        if (BlockOf(address) == 0)
            blocks_.Raise(kErrBadAddress);
        const uint8_t *image = blocks_.Read(BlockOf(address), kDataBlock);
        const PieceSpan span = LocateToChange(image, address);
        address = span.continues ? keyed::Get32(image + kBlockHeader + span.offset + span.size - 4) : 0;
    }
    return chain;
}

uint32_t RecordStorage::Replace(uint32_t address, const Record &record) {
    if (layout_.maxData == 0)
        return address;
    CheckFits(record);
    const std::vector<uint32_t> old = ChainOf(address);
    const size_t pieces = layout_.PieceCount(record.data.size());
    for (size_t p = pieces; p < old.size(); ++p)
        DeletePiece(old[p]);
    uint32_t first = 0;
    for (size_t p = pieces; p-- > 0;) {
        std::vector<uint8_t> bytes = CheckedPieceBytes(record, p, first);
        first = p < old.size() ? ReplacePiece(old[p], bytes) : PlacePiece(bytes);
    }
    if (first != address)
        owner_.LockNewRecord(first);
    return first;
}

uint32_t RecordStorage::WriteAt(uint32_t address, size_t offset, const uint8_t *bytes, size_t n) {
    Record record;
    if (const int32_t result = Read(address, false, record))
        blocks_.Raise(result);
    if (offset > record.data.max_size() - n)
        blocks_.Raise(kErrRecordSize);
    if (offset + n > record.data.size())
        record.data.resize(offset + n);
    std::copy(bytes, bytes + n, record.data.begin() + static_cast<std::ptrdiff_t>(offset));
    return Replace(address, record);
}

void RecordStorage::Delete(uint32_t address) {
    owner_.CountRecords(-1);
    if (layout_.maxData == 0)
        return;
    std::set<uint32_t> seen;
    while (address != 0) {
        if (!seen.insert(address).second)
            blocks_.Raise(kErrOffset);
        address = DeletePiece(address);
    }
}

uint32_t RecordStorage::TakeBlockFor(uint32_t size, bool &fresh) {
    const uint32_t blockSize = blocks_.BlockSize();
    const int needed = static_cast<int>(16 * (size + 2) / (blockSize - kBlockHeader));
    if (needed < kOwnBlockLevel) {
        if (const uint32_t found = blocks_.FindDataBlock(needed + 2)) {
            // The map's level may be older than the block: the block decides.
            const uint8_t *image = blocks_.Read(found, kDataBlock);
            if (CountsValid(image, blockSize) && CountOf(image) < kFullSlotCount &&
                FillLevel(FreeOf(image), blockSize) >= needed + 2 && FreeOf(image) >= size + 2) {
                fresh = false;
                return found;
            }
        }
    }
    uint32_t number = 0;
    uint8_t *image = blocks_.Add(kDataBlock, &number);
    if (number > kMostBlockNumber)
        blocks_.Raise(kErrFileFull);
    DataBlock(image).SetFree(NewBlockFree(blockSize));
    fresh = true;
    return number;
}

uint32_t RecordStorage::PlacePiece(const std::vector<uint8_t> &bytes) {
    const uint32_t size = static_cast<uint32_t>(bytes.size());
    bool fresh = false;
    const uint32_t number = TakeBlockFor(size, fresh);
    DataBlock block(blocks_.Change(number, kDataBlock));
    const int slot = block.Add(bytes.data(), size);
    if (fresh && layout_.publishLevels)
        blocks_.PublishFillLevel(number, FillLevel(block.Free(), blocks_.BlockSize()));
    return number << 8 | static_cast<uint32_t>(slot);
}

PieceSpan RecordStorage::LocateToChange(const uint8_t *image, uint32_t address) {
    const uint32_t blockSize = blocks_.BlockSize();
    const int slot = SlotOf(address);
    if (slot == 0)
        blocks_.Raise(kErrBadAddress);
    if (!CountsValid(image, blockSize))
        blocks_.Raise(kErrBufferContents);
    PieceSpan span;
    if (slot > CountOf(image) || !ReadPieceHead(image, blockSize, slot, layout_.keyArea, span) ||
        span.offset < LowestOf(image) || !PieceInside(span, blockSize))
        blocks_.Raise(kErrOffset);
    return span;
}

uint32_t RecordStorage::ReplacePiece(uint32_t address, const std::vector<uint8_t> &bytes) {
    if (SlotOf(address) == 0 || BlockOf(address) == 0)
        blocks_.Raise(kErrBadAddress);
    const uint32_t number = BlockOf(address);
    const uint8_t *image = blocks_.Read(number, kDataBlock);
    const PieceSpan span = LocateToChange(image, address);
    if (span.size == bytes.size() && std::memcmp(image + kBlockHeader + span.offset, bytes.data(), bytes.size()) == 0)
        return address; // unchanged: the block stays clean
    const int difference = static_cast<int>(bytes.size()) - static_cast<int>(span.size);
    if (difference > static_cast<int>(FreeOf(image))) {
        DeletePiece(address);
        return PlacePiece(bytes);
    }
    DataBlock block(blocks_.Change(number, kDataBlock));
    const uint32_t offset = difference == 0 ? span.offset : block.Resize(SlotOf(address), difference);
    std::memcpy(block.Data() + offset, bytes.data(), bytes.size());
    return address;
}

uint32_t RecordStorage::DeletePiece(uint32_t address) {
    if (SlotOf(address) == 0 || BlockOf(address) == 0)
        blocks_.Raise(kErrBadAddress);
    const uint32_t number = BlockOf(address);
    uint8_t *image = blocks_.Change(number, kDataBlock);
    const PieceSpan span = LocateToChange(image, address);
    const uint32_t next = span.continues ? keyed::Get32(image + kBlockHeader + span.offset + span.size - 4) : 0;
    DataBlock block(image);
    block.Remove(SlotOf(address), span.size);
    if (block.Count() == 0) {
        // An empty block goes back to the map.
        std::memset(image + kBlockHeader, 0, blocks_.BlockSize() - kBlockHeader);
        image[0] = kFreeBlock;
        blocks_.Release(number);
    }
    return next;
}

} // namespace orx::f2
