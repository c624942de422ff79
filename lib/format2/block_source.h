// The blocks of a format-2 file as the key trees and the record storage see
// them: logical block numbers, images of B bytes (type byte, own number,
// count byte, then the data area), changes kept until the commit. The block
// map and cache implement it for real files; tests give an in-memory one.
#pragma once

#include <cstdint>

namespace orx::f2 {

// Block types (byte 0 of every block but the header block).
constexpr uint8_t kFreeBlock = 0x00;
constexpr uint8_t kDataBlock = 0x80;
constexpr uint8_t kDictionaryBlock = 0xFB;
constexpr uint8_t kMapBlock = 0xFC;
constexpr uint8_t kKeyDescriptionBlock = 0xFD;
constexpr uint8_t kKeyNodeBlock = 0xFE;
// Asked of Read, takes a block of any type: for readers that answer a block
// of the wrong type with an error of their own (a record address that names
// no data block is "invalid key", not a damaged file).
constexpr uint8_t kAnyBlock = 0xFF;

constexpr int kBlockHeader = 6; // type, 4-byte own number, count
constexpr int kBlockCount = 5;

class BlockSource {
  public:
    virtual ~BlockSource() = default;

    virtual uint32_t BlockSize() const = 0;

    // The image of a block for reading. Its type byte must be `type`
    // (error 41 otherwise) unless `type` is kAnyBlock. The pointer stays
    // valid until the next Read.
    virtual const uint8_t *Read(uint32_t block, uint8_t type) = 0;

    // The image of a block about to change, of type `type` (error 41
    // otherwise). The block is written copy-on-write at the commit; the
    // pointer stays valid until the operation ends.
    virtual uint8_t *Change(uint32_t block, uint8_t type) = 0;

    // A new block of type `type` from a free logical block: data area
    // zeroed, count 0, own number set. Valid until the operation ends.
    virtual uint8_t *Add(uint8_t type, uint32_t *block) = 0;

    // Gives a block back: its map entry is freed at the commit.
    virtual void Release(uint32_t block) = 0;

    // A data block whose fill level (16 x free bytes / (B - 6)) is at least
    // `level`, searched from the data-block cursor through the map's fill
    // levels; 0 when none has room. The caller reads the block's own free
    // bytes before it uses it.
    virtual uint32_t FindDataBlock(int level) = 0;

    // Publishes a data block's fill level in its map entry at once (files
    // whose header asks for it, when a block is new).
    virtual void PublishFillLevel(uint32_t block, int level) = 0;

    // A number that moves whenever a block of the source may have changed
    // (through any reader or writer of it), so that a place found in the
    // blocks stays good while it stands still; 0 for a source that does not
    // follow its changes, whose places are always found again.
    virtual uint64_t ContentGeneration() const { return 0; }

    // A number that moves whenever an image Read gave out may have moved,
    // been given up or been reused for another block, so that the image can
    // be read again without asking while it stands still and the content
    // generation does too; 0 for a source whose images are never kept.
    virtual uint64_t ImageStamp() const { return 0; }

    // Ends the operation with an error number: drops every change and
    // unwinds to the caller's recovery point.
    [[noreturn]] virtual void Raise(int32_t number) = 0;
};

} // namespace orx::f2
