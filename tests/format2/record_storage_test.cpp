// Format-2 record storage over blocks in memory: records against a model,
// the compressed form of pieces, placement by fill level, slot reuse and
// trimming, and damaged data blocks.
#include "helpers/hex.h"
#include "helpers/memory_blocks.h"

#include "format2/record_storage.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>

namespace orx::test {
namespace {

using f2::DataBlock;
using f2::Record;
using f2::RecordLayout;
using f2::RecordStorage;

// Every record the storage adds or drops reaches CountRecords as a delta, so `count` is the live
// record total that the model test compares with its map size after each step. The address of each
// newly locked record is kept in order, so the last entry can be matched with Store's return. Lock
// requests for existing records are accepted and ignored.
struct CountingOwner : f2::RecordOwner {
    int64_t count = 0;
    std::vector<uint32_t> newlyLocked;
    void LockRecordOrRaise(uint32_t) override {}
    void LockNewRecord(uint32_t address) override { newlyLocked.push_back(address); }
    void CountRecords(int delta) override { count += delta; }
};

// Remembers the levels published for new blocks.
struct PublishingBlocks : MemoryBlocks {
    using MemoryBlocks::MemoryBlocks;
    // One (block, level) pair per PublishFillLevel call, in call order; the placement test counts
    // these and reads the first level.
    std::vector<std::pair<uint32_t, int>> published;
    void PublishFillLevel(uint32_t block, int level) override { published.emplace_back(block, level); }
};

// Fills only the four fields the tests vary; publishLevels is off unless a test asks for it.
RecordLayout Layout(uint32_t keyArea, uint32_t maxData, bool compressed, bool publish = false) {
    RecordLayout layout;
    layout.keyArea = keyArea;
    layout.maxData = maxData;
    layout.compressed = compressed;
    layout.publishLevels = publish;
    return layout;
}

// The members are declared with storage last, so the blocks and the owner exist before
// RecordStorage is built with references to them.
struct Store {
    Store(uint32_t blockSize, const RecordLayout &layout) : blocks(blockSize), storage(blocks, layout, owner) {}
    PublishingBlocks blocks;
    CountingOwner owner;
    RecordStorage storage;
};

// The area is keyArea + 1 bytes: a length byte, then the key, then zero padding. For example, "k5"
// with keyArea 8 gives {2, 'k', '5', 0, 0, 0, 0, 0, 0}.
Record MakeRecord(const RecordLayout &layout, const std::string &key, std::vector<uint8_t> data, uint32_t sequence) {
    Record record;
    record.area.assign(1 + layout.keyArea, 0);
    record.area[0] = static_cast<uint8_t>(key.size());
    std::copy(key.begin(), key.end(), record.area.begin() + 1);
    record.data = std::move(data);
    record.sequence = sequence;
    return record;
}

// The error number an action raises or returns, 0 for none.
int32_t ErrorOf(const std::function<int32_t()> &action) {
    // Turns a raised RaisedError into its number, so errors a call returns and errors it raises
    // can be compared the same way.
    try {
        return action();
    } catch (const RaisedError &raised) {
        return raised.number;
    }
}

// An address keeps the slot in its low 8 bits and the block above them, so 0x0305 is slot 5 of
// block 3, and address 1 is slot 1 of block 0.
uint32_t BlockOf(uint32_t address) { return address >> 8; }
int SlotOf(uint32_t address) { return static_cast<int>(address & 0xFF); }

// Data that compresses in parts: runs of a byte between random stretches.
std::vector<uint8_t> SomeData(std::mt19937 &random, size_t length) {
    std::vector<uint8_t> data;
    while (data.size() < length) {
        // The min stops the last stretch from overshooting. With length 100, 90 bytes already made
        // and a draw of 30, the stretch is 10.
        const size_t stretch = std::min<size_t>(length - data.size(), 1 + random() % 60);
        const uint8_t byte = static_cast<uint8_t>(random());
        // About half the stretches repeat one byte and so compress; the rest are random bytes.
        const bool run = random() % 2;
        for (size_t i = 0; i < stretch; ++i)
            data.push_back(run ? byte : static_cast<uint8_t>(random()));
    }
    return data;
}

// The blocks of every piece of a record, checked as the layout demands:
// pieces packed down from the end of the area without gaps or overlaps, the
// free count equal to the gap, the highest slot in use.
void CheckDataBlock(MemoryBlocks &blocks, uint32_t number, const RecordLayout &layout) {
    // Slots whose offset is 0 are empty and skipped. The other pieces are sorted by offset and
    // walked from Lowest(). Each piece must start where the one before it ended, and the last must
    // end at DataAreaEnd.
    std::vector<uint8_t> image = blocks.Image(number);
    ASSERT_EQ(f2::kDataBlock, image[0]) << number;
    const DataBlock block(image.data());
    ASSERT_GT(block.Count(), 0) << number;
    // A nonzero offset in the highest counted slot shows the table was trimmed after deletions at
    // its top.
    EXPECT_NE(0u, block.Offset(block.Count())) << number;
    std::map<uint32_t, uint32_t> pieces; // offset -> size
    for (int slot = 1; slot <= block.Count(); ++slot) {
        f2::PieceSpan span;
        if (block.Offset(slot) == 0)
            continue;
        ASSERT_TRUE(f2::ReadPieceHead(image.data(), blocks.BlockSize(), slot, layout.keyArea, span));
        pieces[span.offset] = span.size;
    }
    uint32_t at = block.Lowest();
    for (auto [offset, size] : pieces) {
        EXPECT_EQ(at, offset) << "block " << number << ": a gap or an overlap";
        at = offset + size;
    }
    EXPECT_EQ(f2::DataAreaEnd(blocks.BlockSize()), at) << number;
}

std::set<uint32_t> BlocksOfRecord(RecordStorage &storage, uint32_t address) {
    std::set<uint32_t> numbers;
    f2::Piece piece;
    // Follows the next links from the first piece until a link of 0 and collects each piece's
    // block. The current address is recorded before it is fetched.
    for (; address != 0; address = piece.next) {
        numbers.insert(BlockOf(address));
        EXPECT_EQ(0, storage.Fetch(address, false, piece));
    }
    return numbers;
}

struct ModelCase {
    const char *name;
    uint32_t blockSize;
    uint32_t keyArea;
    uint32_t maxData;
    bool compressed;
    size_t longest; // data of the longest record
};

// Five shapes of storage: block sizes from 4 KiB to 128 KiB, compressed or plain, and longest
// lengths far above maxData.
const ModelCase kModelCases[] = {
    {"Plain4k", 4096, 8, 256, false, 6000},
    {"Compressed4k", 4096, 8, 256, true, 6000},
    {"PiecesOfTheirOwnBlock", 4096, 20, 3700, false, 20000},
    {"Compressed8kLong", 8192, 4, 1000, true, 40000},
    {"Blocks128k", 131072, 8, 30000, false, 100000},
};

class Format2RecordModel : public ::testing::TestWithParam<ModelCase> {};

// A random mix of 400 operations checked against a map from address to record. Of the eight draws,
// three store, two replace, one writes at an offset and two delete; an empty model always stores.
// The record count is checked every step. Every 40th step, every record is read back, its blocks
// are checked, and no data block may be left unused.
TEST_P(Format2RecordModel, StoreReplaceWriteAndDeleteAgreeWithTheModel) {
    const ModelCase &c = GetParam();
    const RecordLayout layout = Layout(c.keyArea, c.maxData, c.compressed);
    Store store(c.blockSize, layout);
    std::map<uint32_t, Record> model; // by address
    std::mt19937 random(7);
    // One draw in four may reach the case's longest length; the rest stay within half of maxData.
    auto length = [&] { return random() % 4 == 0 ? random() % (c.longest + 1) : random() % (c.maxData / 2 + 1); };
    // Only called when the model is not empty: an empty model forces a store.
    auto any = [&] { return std::next(model.begin(), static_cast<long>(random() % model.size())); };
    // Replace and WriteAt may return a new address, so the record is moved to that key. If the
    // emplace fails, two live records share an address.
    auto moveTo = [&](std::map<uint32_t, Record>::iterator at, uint32_t address, Record record) {
        model.erase(at);
        ASSERT_TRUE(model.emplace(address, std::move(record)).second) << "two records at " << address;
    };
    uint32_t sequence = 0;
    for (int step = 0; step < 400; ++step) {
        const unsigned what = model.empty() ? 0 : random() % 8;
        if (what <= 2) {
            Record record = MakeRecord(layout, "k" + std::to_string(step), SomeData(random, length()), ++sequence);
            const uint32_t address = store.storage.Store(record, true);
            // Store must return the very address it reported to LockNewRecord.
            EXPECT_EQ(address, store.owner.newlyLocked.back());
            ASSERT_TRUE(model.emplace(address, std::move(record)).second) << "two records at " << address;
        } else if (what <= 4) {
            auto at = any();
            Record record = at->second;
            record.data = SomeData(random, length());
            const uint32_t address = store.storage.Replace(at->first, record);
            moveTo(at, address, std::move(record));
        } else if (what == 5) {
            auto at = any();
            Record record = at->second;
            // The offset can lie up to maxData - 1 past the end. For example, with 10 bytes,
            // offset 15 and 4 bytes written, the model grows to 19 with bytes 10 to 14 zero, and
            // the storage must read back the same.
            const size_t offset = random() % (record.data.size() + c.maxData);
            const std::vector<uint8_t> bytes = SomeData(random, random() % (2 * c.maxData));
            const uint32_t address = store.storage.WriteAt(at->first, offset, bytes.data(), bytes.size());
            record.data.resize(std::max(record.data.size(), offset + bytes.size()));
            std::copy(bytes.begin(), bytes.end(), record.data.begin() + static_cast<long>(offset));
            moveTo(at, address, std::move(record));
        } else {
            auto at = any();
            store.storage.Delete(at->first);
            model.erase(at);
        }
        // Checked after every operation, not only at the full checks.
        ASSERT_EQ(static_cast<int64_t>(model.size()), store.owner.count);
        if (step % 40 != 39)
            continue;
        std::set<uint32_t> used;
        for (auto &[address, expected] : model) {
            Record read;
            ASSERT_EQ(0, store.storage.Read(address, false, read)) << address;
            ASSERT_EQ(expected.area, read.area);
            ASSERT_EQ(expected.data, read.data) << "record at " << address << ", step " << step;
            ASSERT_EQ(expected.sequence, read.sequence);
            for (uint32_t number : BlocksOfRecord(store.storage, address))
                used.insert(number);
        }
        // A data block that no live record reaches would make the block count larger than the used
        // set.
        EXPECT_EQ(used.size(), store.blocks.CountOfType(f2::kDataBlock)) << "data blocks no record uses";
        for (uint32_t number : used)
            CheckDataBlock(store.blocks, number, layout);
    }
    // Deleting every record must give back every data block and bring the count to zero.
    for (auto &entry : model)
        store.storage.Delete(entry.first);
    EXPECT_EQ(0u, store.blocks.CountOfType(f2::kDataBlock));
    EXPECT_EQ(0, store.owner.count);
}

// Each instance is named by its case's name field.
INSTANTIATE_TEST_SUITE_P(Layouts, Format2RecordModel, ::testing::ValuesIn(kModelCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The stored piece of a compressed record: the tokens, then the sequence
// number; read back, the data is whole again.
TEST(Format2Pieces, PiecesHoldTheTokensAndTheSequenceNumber) {
    // The expected token strings are compared byte for byte with what the block holds.
    struct Case {
        const char *name;
        std::vector<uint8_t> data;
        const char *tokens;
    };
    const Case cases[] = {
        {"300 spaces", std::vector<uint8_t>(300, ' '), "ef20ef20ce20"},
        {"500 zeros", std::vector<uint8_t>(500, 0), "f0fff017"},
        {"112 zeros", std::vector<uint8_t>(112, 0), "f001"},
        {"no shrinking", {'a', 'b', 'c'}, "f1616263"},
    };
    // Each case stores one record in a fresh 4096-byte store and uses 0x01020304 as the sequence
    // number.
    const RecordLayout layout = Layout(6, 600, true);
    for (const Case &c : cases) {
        Store store(4096, layout);
        const uint32_t address = store.storage.Store(MakeRecord(layout, "key", c.data, 0x01020304), true);
        const std::vector<uint8_t> &image = store.blocks.Image(BlockOf(address));
        f2::PieceSpan span;
        ASSERT_TRUE(f2::ReadPieceHead(image.data(), 4096, SlotOf(address), layout.keyArea, span));
        // The stored bytes begin 3 + keyArea bytes into the piece, which starts span.offset past
        // the block header.
        const uint8_t *stored = image.data() + f2::kBlockHeader + span.offset + 3 + layout.keyArea;
        EXPECT_EQ(BytesFromHex(c.tokens), std::vector<uint8_t>(stored, stored + span.storedLength)) << c.name;
        // The 4-byte sequence number follows the last stored token directly.
        EXPECT_EQ(0x01020304u, keyed::Get32(stored + span.storedLength)) << c.name;
        Record read;
        ASSERT_EQ(0, store.storage.Read(address, true, read));
        EXPECT_EQ(c.data, read.data) << c.name;
    }
}

// A piece goes into a block whose level is two above what it needs; one of
// 14/16 of a block or more takes a new block. New blocks publish their level
// at once when the file asks for it.
TEST(Format2Placement, ByFillLevel) {
    struct Case {
        size_t second;
        bool sameBlock;
    };
    // With 4096-byte blocks, 14/16 is 3584 bytes. A second piece of 100 or 3300 bytes joins the
    // first piece's block; one of 3600 bytes needs a block of its own.
    const Case cases[] = {{100, true}, {3300, true}, {3600, false}};
    for (bool publish : {false, true}) {
        for (const Case &c : cases) {
            const RecordLayout layout = Layout(8, 4000, false, publish);
            Store store(4096, layout);
            const uint32_t first = store.storage.Store(MakeRecord(layout, "a", std::vector<uint8_t>(100, 1), 1), true);
            const uint32_t second =
                store.storage.Store(MakeRecord(layout, "b", std::vector<uint8_t>(c.second, 2), 2), true);
            EXPECT_EQ(c.sameBlock, BlockOf(first) == BlockOf(second)) << c.second;
            const size_t blocks = c.sameBlock ? 1 : 2;
            // With publishing on, each new block publishes its level once, so there is one entry
            // for a shared block and two for separate ones. With publishing off there are none.
            EXPECT_EQ(publish ? blocks : 0, store.blocks.published.size()) << c.second;
            if (publish) {
                // The first published entry is the first record's block, holding a single 100-byte
                // piece.
                EXPECT_EQ(15, store.blocks.published.front().second); // one small piece leaves 15/16
            }
        }
    }
}

// Deleting the piece in the highest slot trims the table, a lower slot is
// emptied and taken again by the next piece, and the last piece of a block
// gives the block back.
TEST(Format2Deletion, TrimsSlotsReusesThemAndReleasesEmptyBlocks) {
    const RecordLayout layout = Layout(8, 500, false);
    Store store(4096, layout);
    std::vector<uint32_t> addresses;
    for (int i = 0; i < 3; ++i)
        addresses.push_back(store.storage.Store(MakeRecord(layout, "r", std::vector<uint8_t>(100, 'x'), 1), true));
    const uint32_t block = BlockOf(addresses[0]);
    auto view = [&] { return DataBlock(store.blocks.Change(block, f2::kDataBlock)); };
    const uint32_t freeWithThree = view().Free();
    // Each piece here takes keyArea 8 plus 100 data bytes plus 7 more, which is 115.
    const uint32_t pieceSize = 8 + 100 + 7;

    // Removing the highest slot shrinks the table from 3 to 2. Besides the piece's 115 bytes, 2
    // more come back with the trimmed slot.
    store.storage.Delete(addresses[2]);
    EXPECT_EQ(2, view().Count());
    EXPECT_EQ(freeWithThree + pieceSize + 2, view().Free());

    // Slot 1 is not the highest, so its offset drops to 0 and the count stays 2.
    store.storage.Delete(addresses[0]);
    EXPECT_EQ(2, view().Count()) << "a lower slot stays in the table";
    EXPECT_EQ(0u, view().Offset(1));
    // The next piece takes the emptied slot 1 rather than adding slot 3, so it gets the first
    // record's old address.
    const uint32_t again = store.storage.Store(MakeRecord(layout, "s", std::vector<uint8_t>(50, 'y'), 2), true);
    EXPECT_EQ(addresses[0], again) << "the empty slot is taken again";

    store.storage.Delete(again);
    store.storage.Delete(addresses[1]);
    // Once the block's last piece is deleted, no data block remains.
    EXPECT_EQ(0u, store.blocks.CountOfType(f2::kDataBlock));
    EXPECT_EQ(0, store.owner.count);
}

// A replaced piece stays where it is while its block has room (the pieces
// below it move), and moves to a new address, locked anew, when it has not.
TEST(Format2Replacement, InPlaceOrMoved) {
    struct Case {
        size_t newLength;
        bool moves;
    };
    // Three pieces of 8 + 1000 + 7 = 1015 bytes fill 3045 bytes of the block. The middle one can
    // shrink to 400 or grow by 900 to 1900 in place; growing by 2000 to 3000 does not fit, so it
    // moves.
    const Case cases[] = {{1000, false}, {400, false}, {1900, false}, {3000, true}};
    const RecordLayout layout = Layout(8, 4000, false);
    for (const Case &c : cases) {
        Store store(4096, layout);
        std::vector<Record> records;
        std::vector<uint32_t> addresses;
        for (uint8_t i = 0; i < 3; ++i) {
            records.push_back(MakeRecord(layout, "r", std::vector<uint8_t>(1000, i), i));
            addresses.push_back(store.storage.Store(records.back(), true));
        }
        records[1].data.assign(c.newLength, 0xEE);
        const size_t locks = store.owner.newlyLocked.size();
        const uint32_t replaced = store.storage.Replace(addresses[1], records[1]);
        EXPECT_EQ(c.moves, replaced != addresses[1]) << c.newLength;
        // Only a moved record is locked again, at its new address.
        EXPECT_EQ(locks + (c.moves ? 1 : 0), store.owner.newlyLocked.size()) << c.newLength;
        addresses[1] = replaced;
        for (size_t i = 0; i < 3; ++i) {
            Record read;
            ASSERT_EQ(0, store.storage.Read(addresses[i], false, read));
            EXPECT_EQ(records[i].data, read.data) << c.newLength << ", record " << i;
            // After a replacement in place, the pieces below it have moved, and the block must
            // still be packed without gaps.
            CheckDataBlock(store.blocks, BlockOf(addresses[i]), layout);
        }
        EXPECT_EQ(3, store.owner.count);
    }
}

// Damaged data blocks give their error numbers: returned by a fetch where a
// record is simply not there, raised where the block is wrong.
TEST(Format2Damage, DamagedBlocksGiveErrorNumbers) {
    const RecordLayout layout = Layout(8, 1000, true);
    enum Action { kFetch, kRead, kDelete, kReplace };
    struct Case {
        const char *name;
        std::function<void(uint8_t *block, f2::PieceSpan piece, uint32_t self)> damage;
        Action action;
        int slot; // of the damaged block; 3 is the first piece of a record of two pieces
        int32_t error;
    };
    // Always writes the offset word of slot 1, 2 bytes past the free count at the start of the
    // area. Cases that use it therefore damage slot 1.
    auto setOffset = [](uint32_t offset) {
        return [offset](uint8_t *block, f2::PieceSpan, uint32_t) {
            keyed::Put16(block + f2::kBlockHeader + 2, static_cast<uint16_t>(offset));
        };
    };
    // Overwrites bytes at a given distance into the damaged piece.
    auto atPiece = [](uint32_t at, std::vector<uint8_t> bytes) {
        return [at, bytes](uint8_t *block, f2::PieceSpan piece, uint32_t) {
            std::copy(bytes.begin(), bytes.end(), block + f2::kBlockHeader + piece.offset + at);
        };
    };
    auto none = [](uint8_t *, f2::PieceSpan, uint32_t) {};
    // The piece's last 4 bytes are set to its own address, so its chain leads back to itself.
    auto loopBack = [](uint8_t *block, f2::PieceSpan piece, uint32_t self) {
        keyed::Put32(block + f2::kBlockHeader + piece.offset + piece.size - 4, self);
    };
    // Changes the block's type byte so it is no longer a data block.
    auto retype = [](uint8_t *block, f2::PieceSpan, uint32_t) { block[0] = f2::kKeyNodeBlock; };
    const uint32_t end = 4096 - 6;
    const Case cases[] = {
        {"slot 0", none, kFetch, 0, 3},
        {"slot beyond the count", none, kFetch, 9, 3},
        {"empty slot", setOffset(0), kFetch, 1, 3},
        {"not a data block", retype, kFetch, 1, 3},
        {"offset past the area", setOffset(end - 4), kFetch, 1, 9},
        {"piece reaching past the area", setOffset(end - 8 - 5), kFetch, 1, 9},
        {"length beyond the record buffer", atPiece(9, {0x7F, 0xFF}), kFetch, 1, 13},
        {"key value longer than the key area", atPiece(0, {9}), kFetch, 1, 12},
        {"invalid token", atPiece(11, {0xF5}), kFetch, 1, 30},
        {"tokens decoding past the record", atPiece(11, {0xF0, 0xFF, 0xF0, 0xFF, 0xF0, 0xFF}), kFetch, 1, 13},
        {"chain back to itself", loopBack, kRead, 3, 9},
        {"continuation of another record", atPiece(11 + 1001, {0xFF}), kRead, 3, 9},
        {"delete slot 0", none, kDelete, 0, 20},
        {"replace slot 0", none, kReplace, 0, 20},
        {"delete an empty slot", setOffset(0), kDelete, 1, 9},
        {"delete offset past the area", setOffset(end - 4), kDelete, 1, 9},
        {"delete from another block type", retype, kDelete, 1, 41},
        {"free count out of range",
         [](uint8_t *block, f2::PieceSpan, uint32_t) { keyed::Put16(block + f2::kBlockHeader, 0xF000); }, kReplace,
         1, 41},
        {"delete a looping chain", loopBack, kDelete, 3, 9},
    };
    // Each case builds a fresh store from the same seed, so the block layout is the same before
    // every damage.
    for (const Case &c : cases) {
        Store store(4096, layout);
        std::mt19937 random(3);
        // Slot 1: a short record; slots 2 and 3: a record of two pieces,
        // whose first piece (placed last) is in slot 3. Random data is
        // stored plain behind 0xF1.
        const Record shortRecord = MakeRecord(layout, "short", SomeData(random, 50), 1);
        store.storage.Store(shortRecord, true);
        std::vector<uint8_t> noise(1500);
        for (uint8_t &byte : noise)
            byte = static_cast<uint8_t>(random());
        const uint32_t twoPieces = store.storage.Store(MakeRecord(layout, "long", noise, 2), true);
        // The two-piece record's first piece must sit in slot 3, as the slot-3 cases assume.
        ASSERT_EQ(3, SlotOf(twoPieces));
        const uint32_t block = BlockOf(twoPieces);
        uint8_t *image = store.blocks.Change(block, f2::kDataBlock);
        // Slot-3 cases damage the first piece of the two-piece record. Every other case, including
        // those for slots 0 and 9, whose damage is `none`, works on slot 1.
        const int damaged = c.slot == 3 ? 3 : 1;
        f2::PieceSpan piece;
        ASSERT_TRUE(f2::ReadPieceHead(image, 4096, damaged, layout.keyArea, piece));
        // The damaged piece's own address is passed so that loopBack can point its link at it.
        c.damage(image, piece, block << 8 | static_cast<uint32_t>(damaged));
        const uint32_t address = block << 8 | static_cast<uint32_t>(c.slot);
        // Delete and Replace give 0 unless they raise. Fetch and Read give back their result, so
        // both returned and raised numbers are compared.
        const int32_t error = ErrorOf([&]() -> int32_t {
            f2::Piece piece;
            Record record;
            switch (c.action) {
            case kFetch:
                return store.storage.Fetch(address, true, piece);
            case kRead:
                return store.storage.Read(address, true, record);
            case kDelete:
                store.storage.Delete(address);
                return 0;
            case kReplace:
                store.storage.Replace(address, shortRecord);
                return 0;
            }
            return 0;
        });
        EXPECT_EQ(c.error, error) << c.name;
    }
    // Block 0 is the header block: its addresses name no record.
    Store store(4096, layout);
    f2::Piece piece;
    EXPECT_EQ(3, ErrorOf([&] { return store.storage.Fetch(1, true, piece); }));
    // The comma operator makes the lambda return 0 once Delete returns, so only a raised error
    // gives 20.
    EXPECT_EQ(20, ErrorOf([&] { return store.storage.Delete(1), 0; }));
}

} // namespace
} // namespace orx::test
