// Record storage of format-2 files over a block source: fetching, placing,
// replacing and deleting pieces in data blocks, and whole records chained
// over pieces. Blocks are chosen by the fill levels of the block map; a
// piece of 14/16 of a block or more always gets a new block. Errors end the
// operation through the block source, which drops its changes.
#pragma once

#include "block_source.h"
#include "data_block.h"
#include "record_owner.h"
#include "record_piece.h"

#include <cstdint>

namespace orx::f2 {

class RecordStorage {
  public:
    RecordStorage(BlockSource &blocks, const RecordLayout &layout, RecordOwner &owner)
        : blocks_(blocks), layout_(layout), owner_(owner) {}

    const RecordLayout &Layout() const { return layout_; }

    // The piece at an address (locked first when `lock`). Returns 0, 3 (no
    // piece there), 12 (key value longer than the key area) or 13 (data
    // longer than a record holds); a piece reaching outside its block raises
    // 9, compressed data that does not decode 30. A file without record data
    // reads nothing and answers 0.
    int32_t Fetch(uint32_t address, bool lock, Piece &piece);
    // A whole record: the piece at the address and the pieces chained after
    // it, whose data is appended. Returns as Fetch for the first piece; a
    // broken or looping chain raises 9.
    int32_t Read(uint32_t address, bool lock, Record &record);

    // Raises 13 when a piece of the record would not fit an empty block.
    void CheckFits(const Record &record);
    // Stores a new record, its later pieces first, and returns the first
    // piece's address, which is locked. `counted` adds it to the record
    // count. A file without record data stores nothing and returns 0.
    uint32_t Store(const Record &record, bool counted);
    // Makes the record at an address hold exactly this record: pieces that
    // changed are rewritten in place when their block has room, others move;
    // pieces no longer needed are deleted. Returns the first piece's address
    // (locked anew when it moved).
    uint32_t Replace(uint32_t address, const Record &record);
    // Writes n bytes into the record's data from byte `offset` on (the data
    // grows, zero-filled, when the range passes its end). Returns the
    // record's address as Replace does.
    uint32_t WriteAt(uint32_t address, size_t offset, const uint8_t *bytes, size_t n);
    // Deletes every piece of the record and lowers the record count.
    void Delete(uint32_t address);

    // One piece: placed (returns its address), rewritten (returns its
    // address, new when it had to move) or deleted (returns the address of
    // the piece after it). Replacing and deleting with slot 0 raise 20.
    uint32_t PlacePiece(const std::vector<uint8_t> &bytes);
    uint32_t ReplacePiece(uint32_t address, const std::vector<uint8_t> &bytes);
    uint32_t DeletePiece(uint32_t address);

  private:
    // Fetch into a record: `next` takes the next piece's address.
    int32_t FetchInto(uint32_t address, bool lock, Record &piece, uint32_t &next);
    uint32_t TakeBlockFor(uint32_t size, bool &fresh);
    std::vector<uint32_t> ChainOf(uint32_t address);
    // The piece at an address in its block image, checked before it moves:
    // slot 0 raises 20, a bad free count 41, a piece outside the area 9.
    PieceSpan LocateToChange(const uint8_t *image, uint32_t address);
    std::vector<uint8_t> CheckedPieceBytes(const Record &record, size_t p, uint32_t next);

    BlockSource &blocks_;
    RecordLayout layout_;
    RecordOwner &owner_;
    Record first_; // the first piece of a record being read
};

} // namespace orx::f2
