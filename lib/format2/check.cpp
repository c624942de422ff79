// Consistency check of a format-2 file through an open handle: the block
// map (every physical block serves one logical block, each block in use has
// the type and number its entry says), every key tree and the records its
// entries reach, and the record count against key 0 and the data blocks
// (first pieces, and the pieces after them that key 0's records reach).
#include "check.h"

#include "key_nodes.h"

#include "core/errors.h"

#include <cstring>
#include <map>

namespace orx::f2 {
namespace {

// Collects problems for CheckFile in one pass: Map claims every physical block, checks each used
// block against its map entry and counts data pieces, then Key walks each tree and counts the
// pieces key 0's records reach. The counters only mean something once both have run.
class FileCheck {
  public:
    FileCheck(Format2Handle &h, std::vector<std::string> &problems) : h_(h), file_(h.file()), problems_(problems) {}

    // Caps the list at TreeCheck's limit; past it, further problems are dropped without notice.
    // Tree walks push to the same list, so they share the cap.
    void Problem(const std::string &text) {
        if (problems_.size() < keyed::TreeCheck::kMostProblems)
            problems_.push_back(text);
    }

    // Runs one part of the check; an error that stops it is a problem too.
    template <class Part> void Run(const std::string &label, Part &&part) {
        try {
            part();
        } catch (const RaisedError &raised) {
            Problem(label + "walk stopped by error " + std::to_string(raised.number));
            // Taken again so that the next part, and the final ReleaseHeaderLock in CheckFile,
            // find the lock held.
            TakeHeaderLock(h_); // the error gave the header lock up
        }
    }

    // Each map group covers mapEntries logical numbers starting at group * mapEntries + 1. The
    // group's two map copies sit at that physical number and the next one, claimed with logical 0.
    // With 100 entries, group 1 claims physical 101 and 102.
    void Map() {
        const uint32_t entries = file_.layout.mapEntries;
        for (uint32_t group = 0; group < file_.DirectoryLength(); ++group) {
            const uint32_t first = group * entries + 1;
            Claim(first, 0);
            Claim(first + 1, 0);
            const uint32_t current = CurrentMapOf(file_, group);
            const std::vector<uint8_t> map = FetchMapBlock(h_, current).image;
            // Bytes 1..4 of a block carry its own number, so a map copy read from the wrong place
            // shows here.
            if (keyed::Get32(map.data() + 1) != current)
                Problem("map block " + std::to_string(current) + " bears another number");
            for (uint32_t entry = kFirstEntry; entry < entries; ++entry) {
                const uint32_t logical = first + entry;
                if (logical >= file_.layout.maxLogical)
                    break;
                // Each entry runs on its own, so an error on one block still lets the rest of the
                // group be checked. The state is the first byte of the entry's 4 bytes.
                Run("map: ", [&] { Entry(logical, map[kBlockHeader + 4 * entry]); });
            }
        }
    }

    // Walks key `key`; returns its entries.
    uint64_t Key(int key) {
        const std::string label = "key " + std::to_string(key) + ": ";
        // The tree must select the key before its shape and nodes are used.
        h_.tree->Select(key);
        KeyNodes nodes(h_.blocks, h_, key);
        keyed::TreeCheck walk(nodes, h_.tree->Shape(), problems_, label);
        Run(label, [&] {
            walk.Walk(h_.Root(key));
            // A file with no data length holds no records to read back, so only the tree itself is
            // checked.
            if (file_.layout.maxDataLength == 0)
                return;
            std::vector<uint8_t> built(static_cast<size_t>(h_.tree->Shape().keyWidth));
            for (const keyed::LeafEntry &leaf : walk.Leaves()) {
                Record record;
                const std::string name = "the entry of record " + std::to_string(leaf.record);
                if (const int32_t result = h_.storage->Read(leaf.record, false, record)) {
                    walk.Problem(name + " reaches no record (error " + std::to_string(result) + ")");
                    continue;
                }
                // Rebuilds the key value from the record as stored, at the tree's key width, and
                // compares it with the leaf's bytes.
                BuildValue(h_, key, record, built.data());
                if (built != leaf.value)
                    walk.Problem(name + " does not match the record");
                // Only key 0 adds, so each record counts once. A record stored in 3 pieces adds 2.
                if (key == 0)
                    reachedContinuations_ += h_.storage->Layout().PieceCount(record.data.size()) - 1;
            }
        });
        // Counts the leaves reached even if an error stopped the walk early.
        return walk.Leaves().size();
    }

    // Filled by DataBlock during Map, so it is zero until Map has run.
    uint64_t FirstPieces() const { return firstPieces_; }
    // Pieces after a first one: in the data blocks, and reached from key 0's
    // records. More in the blocks than reached are lost space.
    uint64_t ContinuationPieces() const { return continuationPieces_; }
    uint64_t ReachedContinuations() const { return reachedContinuations_; }

  private:
    // The first owner stays recorded; a later claim on the same physical block only reports both
    // logical numbers.
    void Claim(uint32_t physical, uint32_t logical) {
        const auto [owner, fresh] = owners_.emplace(physical, logical);
        if (!fresh)
            Problem("physical block " + std::to_string(physical) + " serves block " + std::to_string(owner->second) +
                    " and block " + std::to_string(logical));
    }

    // The physical block is claimed even for a free entry, so a free entry that shares a block is
    // reported too. Type, number and contents are each checked only when the check before them
    // passed.
    void Entry(uint32_t logical, uint8_t state) {
        const uint32_t physical = PhysicalOf(h_, logical);
        Claim(physical, logical);
        if (state == kEntryFree)
            return;
        const std::string name = "block " + std::to_string(logical);
        if (physical > file_.EndBlock()) {
            Problem(name + " lies beyond the end block");
            return;
        }
        const uint8_t *image = h_.blocks.Read(logical, kAnyBlock);
        // Every data state, whatever else it encodes, must find the one data block type in the
        // block's first byte.
        const uint8_t type = IsDataState(state) ? kDataBlock : state;
        if (image[0] != type)
            Problem(name + " has type " + std::to_string(image[0]) + ", its map entry says " + std::to_string(type));
        else if (keyed::Get32(image + 1) != logical)
            Problem(name + " bears another number");
        else if (type == kDataBlock)
            DataBlock(name, image);
    }

    void DataBlock(const std::string &name, const uint8_t *image) {
        const uint32_t size = file_.layout.blockSize;
        // Checked first: a bad count or free value would make the slot reads below leave the
        // block.
        if (!CountsValid(image, size)) {
            Problem(name + ": its free count and slots overrun the block");
            return;
        }
        const auto keyArea = static_cast<uint32_t>(file_.layout.primaryKeyLength);
        for (int slot = 1; slot <= CountOf(image); ++slot) {
            PieceSpan span;
            if (keyed::Get16(image + kBlockHeader + 2 * slot) == 0)
                continue;
            // ReadPieceHead bounds only the head; PieceInside then bounds the whole piece. The
            // piece's first byte carries the continuation flag.
            if (!ReadPieceHead(image, size, slot, keyArea, span) || !PieceInside(span, size))
                Problem(name + ": the piece of slot " + std::to_string(slot) + " reaches outside the block");
            else if (image[kBlockHeader + span.offset] & kContinuationPiece)
                ++continuationPieces_;
            else
                ++firstPieces_;
        }
    }

    Format2Handle &h_;
    File &file_;
    std::vector<std::string> &problems_;
    std::map<uint32_t, uint32_t> owners_; // physical block: the logical block it serves (0 a map copy)
    uint64_t firstPieces_ = 0;
    uint64_t continuationPieces_ = 0, reachedContinuations_ = 0;
};

} // namespace

// Holds the header lock from start to end. Map runs before the keys, and key 0 goes first, because
// the comparisons after the loop use the counts both produce.
std::vector<std::string> CheckFile(Format2Handle &h) {
    std::vector<std::string> problems;
    File &file = h.file();
    TakeHeaderLock(h);
    FileCheck check(h, problems);
    check.Run("map: ", [&] { check.Map(); });
    if (!file.layout.keysLoaded) {
        check.Problem("the key descriptions were not read");
    } else {
        const uint64_t records = check.Key(0);
        for (int key = 1; key < file.layout.keyCount; ++key)
            check.Key(key);
        // Key 0 holds one entry per record, so its leaf count is the record count.
        if (records != file.RecordCountLow())
            check.Problem("the header counts " + std::to_string(file.RecordCountLow()) + " records, key 0 has " +
                          std::to_string(records));
        // Skipped when the file has no data length, because Key then reads no records and Map's
        // piece counts are not compared.
        if (file.layout.maxDataLength != 0 && check.FirstPieces() != records)
            check.Problem("the data blocks hold " + std::to_string(check.FirstPieces()) + " records, key 0 has " +
                          std::to_string(records));
        if (file.layout.maxDataLength != 0 && check.ContinuationPieces() != check.ReachedContinuations())
            check.Problem("the data blocks hold " + std::to_string(check.ContinuationPieces()) +
                          " pieces after a first one, key 0's records reach " +
                          std::to_string(check.ReachedContinuations()));
    }
    ReleaseHeaderLock(h, false, false);
    return problems;
}

} // namespace orx::f2
