// The format-1 keyed file engine: files that begin "[Orxkey]" or "[Divudi]".
// A 512-byte prologue, blocks of 1 to 128 KiB addressed by byte offset, key
// trees, and two storage models (fixed record slots, or slotted data blocks
// with space maps, compression and segment files).
#pragma once

#include "core/core.h"
#include "core/open.h"
#include "keyed/keyed.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

namespace orx::f1 {

// Format 1 is built on the machinery both keyed formats share: its byte
// order, segments, key descriptions and flags are this engine's own names.
using namespace keyed;

constexpr int kMaxDescriptionEntries = 96;
constexpr int kMaxDepth = 16;
constexpr int kMaxSegmentFiles = 32;
constexpr int kHeaderSize = 256;
constexpr int64_t kFirstBlock = 512;
constexpr int64_t kHeaderLockOffset = 0x100;

// Block types.
constexpr uint8_t kBlockNew = 0x00;
constexpr uint8_t kBlockData = 0x80;
constexpr uint8_t kBlockDictionary = 0xFB;
constexpr uint8_t kBlockSpaceMap = 0xFC;
constexpr uint8_t kBlockKeyNode = 0xFE;
constexpr uint8_t kAnyBlock = 1; // expected type that accepts every type

// Option flags 1 (header byte 241) and 2 (byte 255).
constexpr uint8_t kOptBlockModel = 0x01;
constexpr uint8_t kOptExtension = 0x02;
constexpr uint8_t kOptPaddedKeys = 0x04;
constexpr uint8_t kOptSeparator = 0x08;
constexpr uint8_t kOptLengthPrefixes = 0x10;
constexpr uint8_t kOptCounterCheck = 0x40;
constexpr uint8_t kOpt2Compressed = 0x01;
constexpr uint8_t kOpt2ReadsLock = 0x08;
constexpr uint8_t kOpt2CommitInProgress = 0x20;

// File control block state bits of this engine.
constexpr uint32_t kStateHeldWholeFile = 0x002;
constexpr uint32_t kStateHeaderDirty = 0x004;
constexpr uint32_t kStateRawRead = 0x008;
constexpr uint32_t kStateHeaderLocked = 0x010;
constexpr uint32_t kStateReleaseAsked = 0x020;
constexpr uint32_t kStateExclusiveOpen = 0x040;
constexpr uint32_t kStateReadsLock = 0x100;
constexpr uint32_t kStateHeldByTransaction = 0x800;
constexpr uint32_t kStateHeaderHeld = kStateHeldWholeFile | kStateHeaderLocked | kStateExclusiveOpen | kStateHeldByTransaction;
// No other process can change the file: this process holds its header.
constexpr uint32_t kStateNoOtherWriter = kStateHeldWholeFile | kStateHeaderLocked | kStateExclusiveOpen;

// What the header and key descriptions say, with every derived value. The
// key schema it starts with is what key building reads.
struct Layout : KeySchema {
    int32_t recordBufferLength = 0; // K
    int32_t keyBufferLength = 0;
    int highestKey = 0;
    uint32_t blockSize = 0;
    uint64_t blockSizeInverse = 0; // 2^64 / blockSize rounded up: divides addresses without a divide instruction
    bool blockModel = false;
    bool compressed = false;
    uint8_t options1 = 0, options2 = 0;
    int32_t usable = 0;        // U = B - 6 (block model)
    int32_t fillThreshold = 0; // block model
    int numericSegment = -1;
    // Keys whose stored form is the caller's: their values skip the transform.
    std::array<bool, kMaxKeys> formsAlike{};
};

// A record of the block model continues in at most this many parts; a
// longer chain is taken for a loop.
constexpr int kMostRecordParts = 4096;

// The most data one record holds: the maximum data length in the slot model,
// the most parts of it in the block model.
inline int64_t MostRecordData(const Layout &layout) {
    return int64_t(layout.maxDataLength) * (layout.blockModel ? kMostRecordParts : 1);
}

// Bytes of a record part in a data block: key byte, area, length field, the
// data as stored, the next part's address when one follows. A part must fit
// an empty data block (its free bytes less the part's slot).
constexpr int64_t RecordPartSize(int32_t area, int64_t stored, bool continues) {
    return 1 + area + 2 + stored + (continues ? 4 : 0);
}
constexpr int64_t LargestPart(uint32_t blockSize) { return int64_t(blockSize) - 8 - 2; }

// Decodes a header (and the extension at 256..511 when the header asks for
// it). Returns 0, or the error number for a header that no file can have.
int32_t DecodeLayout(const uint8_t header[kHeaderSize], const uint8_t *extension, Layout &layout);

// One cached block.
struct CacheBuffer {
    uint32_t address = 0; // 0: holds nothing
    int fd = -1;
    int64_t offset = 0;
    uint32_t stamp = 0;
    bool dirty = false;
    uint64_t operation = 0; // the last operation that had the buffer for changing
    std::vector<uint8_t> bytes;
    // The bytes an earlier operation left dirty, as they were when the
    // operation numbered beforeOperation took the buffer (changes held
    // across operations only).
    uint64_t beforeOperation = 0;
    std::vector<uint8_t> before;
};

// The bytes an operation overwrote in the files and how long each file was
// before it, so that an operation whose writes fail leaves the files as
// they were (write_journal.cpp). The images lie one after another in one
// buffer that keeps its room from operation to operation.
struct WriteJournal {
    struct Image {
        int fd;
        int64_t offset;
        size_t start, length; // where its bytes lie in the buffer
    };
    std::vector<Image> images; // in the order they were overwritten
    std::unique_ptr<uint8_t[]> bytes;
    size_t used = 0, room = 0;
    std::vector<std::pair<int, int64_t>> lengths; // each written file's length before
    std::vector<std::pair<int, std::string>> createdSegments; // segment files the operation made
    bool putBack = false; // the operation's writes were put back

    void Clear() {
        images.clear();
        used = 0;
        lengths.clear();
        createdSegments.clear();
        putBack = false;
    }
};

// The memory state an operation started from, so that a failed operation can
// be taken back in the cache too (operation_undo.cpp).
struct OperationStart {
    uint64_t serial = 0; // of the operation in progress
    uint8_t header[kHeaderSize] = {};
    uint32_t recordLimit = 0, recordCount = 0, sequenceCounter = 0, currentDataBlock = 0;
    uint32_t headerDirty = 0;
    int64_t sizeLimit = 0;
    // Held slot writes as they were before this operation replaced them
    // (empty: there was none).
    std::map<uint32_t, std::vector<uint8_t>> carriedSlots;
};

// Slot bytes read ahead where the file gives no view (see ReadSlotBytes),
// kept only while no other process can change the file: a record rewritten
// in its slot moves no change counter, so nothing would tell that the bytes
// went stale. Forgotten whenever this process takes the header lock from the
// system, together with the cache, and by every write of this process.
struct SlotReadAhead {
    std::vector<uint8_t> bytes; // allocated on the first read ahead
    int64_t start = 0;          // file offset of bytes[0]
    size_t held = 0;            // bytes valid from start
    int64_t lastEnd = -1;       // where the last slot read ended
    void Forget() { held = 0; }
};

// The state of one open format-1 file, shared by the handles of one
// environment. Everything here is the file's section's: the handles' calls
// touch it only while they hold the section (header copy and blocks are
// changed only under the header lock as well). Reads without the header
// lock run under the section and are checked against the change counter.
struct File : FileControlBlock {
    ~File() override;

    // Set at open; unchanged afterwards (DropKey rewrites the layout's keys
    // under the header lock).
    Layout layout;
    uint8_t identity[4] = {};
    bool readOnlyDescriptor = false;
    size_t initialCacheSize = 0;
    std::unique_ptr<platform::FileView> view; // reads of the main file without a system call

    // The file's section.
    uint8_t header[kHeaderSize] = {};
    uint32_t recordLimit = 0, recordCount = 0, sequenceCounter = 0;
    int segmentFds[kMaxSegmentFiles] = {};
    bool headerWritten = false;
    int releaseCountdown = 0;
    int64_t sizeLimit = 0;
    std::vector<std::unique_ptr<CacheBuffer>> cache;
    keyed::BlockIndex<CacheBuffer> cacheIndex; // block address -> its buffer
    uint32_t lruClock = 0;
    uint32_t currentDataBlock = 0; // the data block tried first for new records
    std::map<uint32_t, std::vector<uint8_t>> pendingSlots; // slot writes of an open transaction
    SlotReadAhead slotReadAhead;
    uint64_t treeGeneration = 0; // moves on every change of a key tree or of the cache
    uint64_t cacheChanges = 0;   // moves whenever the cache takes a block in or gives buffers up
    WriteJournal journal;
    OperationStart operationStart;

    uint32_t ChangeCounter() const { return GetLE32(header + 36); }
    uint32_t EndAddress() const { return Get32(header + 32); }
    uint32_t Root(int key) const { return Get32(header + 40 + 4 * key); }
};

// A position in a key tree.
struct Position {
    int keyNumber = 0;
    uint32_t recordAddress = 0;
    uint32_t leaf = 0;
    int index = 0;

    // Every sequential read compares its position with the cursor's: as
    // two words of memory rather than four fields one after another.
    bool operator==(const Position &o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};
static_assert(std::has_unique_object_representations_v<Position>, "positions compare as bytes: no padding");

// A block's bytes as PeekBlock gave them, kept for a later call. They hold
// while nothing could have changed or moved them: the file's tree
// generation and change counter as they were, and the block bytes stamp
// (the cache's blocks and the file's mapping) unchanged. A read through
// them is checked against the change counter afterwards like every read
// without the header lock.
struct KeptBlock {
    uint32_t address = 0;
    const uint8_t *bytes = nullptr; // null: none kept
    uint64_t generation = 0, bytesStamp = 0;
    uint32_t counter = 0;
};

// The leaf a handle's last sequential read or seek stands on, so that the
// next step goes on from its entries without a search and without reading
// the leaf again: while its bytes hold and the handle is still at the
// position the cursor was made for.
struct LeafCursor {
    KeptBlock leaf;
    int count = 0;
    Position at;
};

// A format-1 handle: where the caller stands in the file, and the buffers of
// one call. The calling thread's (one call at a time); the values taken from
// the file are taken under the file's section.
struct Format1Handle : Handle {
    uint32_t blockSize = 0; // set at open
    std::vector<uint8_t> records[3];  // record buffers of K bytes
    std::vector<uint8_t> currentKey;  // key buffers of the key buffer length
    std::vector<uint8_t> workKey;
    std::vector<uint8_t> workKey2;
    std::vector<uint8_t> savedKey;    // first byte 0xFF: no position yet
    int currentKeyNumber = 0;
    int keyWidth = 0, entryWidth = 0, entriesPerNode = 0;
    TreePath path; // of the last search or move
    // The path above is still the tree's while the file's tree generation
    // equals this one: a sequential read can step from it without a search.
    uint64_t pathGeneration = 0;
    int pathKey = -1;
    Position result; // of the last search or move
    Position saved;  // where sequential reading stands
    LeafCursor cursor;
    KeptBlock dataBlock; // of the record part found last
    KeptBlock pathLeaf;  // the node the last search or move read last
    int32_t recordDataLength = 0;
    int headerTakes = 0; // header lock takes of this call not yet released
    // The record this call read last, and the next part of it (0: none).
    // The handle's, not the file's: a call on another handle of the file,
    // on another thread, must not clear them between a read and its parts.
    uint32_t lastRecordAddress = 0, continuationAddress = 0;
    std::vector<uint8_t> savedKeyBackup; // the saved key while a read runs unlocked: as long as savedKey
    std::vector<uint8_t> recordData;

    File &file() const { return *static_cast<File *>(fcb); }
    const Layout &layout() const { return file().layout; }
};

inline Format1Handle &AsFormat1(Handle &h) { return static_cast<Format1Handle &>(h); }

// The environment keeps header locks between calls (mode 1).
inline bool KeepsLocks(const Format1Handle &h) { return h.env->keepLocks.load() != 0; }

// The counted length of a key value of the selected key. The length byte
// comes from the file, so it is cut to what the key can hold.
inline int CountedLength(const Format1Handle &h, const uint8_t *value) {
    return value[0] < h.keyWidth ? value[0] : h.keyWidth - 1;
}

// ---- Block access, header lock, segments (block_access.cpp, header_lock.cpp)

// The bytes of a block for reading only: from the cache when it holds the
// block, else straight from the file view, else loaded into the cache.
// Valid until the next block is read.
const uint8_t *PeekBlock(Format1Handle &h, uint32_t address, uint8_t expectedType);

// Reads bytes of the main file or a segment file (by descriptor), from the
// file view where it can. Returns the bytes read, or -1.
int64_t ReadFileBytes(File &file, int fd, int64_t offset, uint8_t *out, size_t length);
// Copies bytes of the main file from its view; false when the view cannot
// give them.
bool CopyFromView(File &file, int64_t offset, uint8_t *out, size_t length);

CacheBuffer &ReadBlock(Format1Handle &h, uint32_t address, uint8_t expectedType);
// The cached block at an address, its stamp refreshed; null when not cached.
CacheBuffer *FindCachedBlock(File &file, uint32_t address);
void WriteBuffer(Format1Handle &h, CacheBuffer &buffer);
void WriteDirtyBuffers(Format1Handle &h);
void WriteHeader(Format1Handle &h);
void TakeHeaderLock(Format1Handle &h);
void ReleaseHeaderLock(Format1Handle &h, bool force);
void ReReadHeader(Format1Handle &h);
bool ReadStillValid(Format1Handle &h);
void EmptyCache(File &file);
// Cuts the cache back to its first size (its changes written or given up).
void DropAddedBuffers(File &file);
int OpenSegment(Format1Handle &h, int segment);
// Forgets the record the handle read last and its leaf cursor; every call
// on the handle starts so (a sequential read keeps the cursor). The header lock leaves it alone: the release thread takes and gives up
// that lock for handles whose calls it must not disturb.
void ClearLastRecord(Format1Handle &h);

// Starts the environment's release thread when it keeps header locks
// between calls and none runs.
void EnsureReleaseThread(Environment &env);

// Block allocation (allocation.cpp). The returned buffer is dirty and holds
// a zeroed block of the type; it stays valid until the next block is read.
CacheBuffer &AllocateBlock(Format1Handle &h, uint8_t type);
void ReleaseBlock(Format1Handle &h, uint32_t address);
void SetSpaceMapEntry(Format1Handle &h, uint32_t address, uint8_t type);
// Orders addresses across segment files.
uint64_t PositionNumber(const Layout &layout, uint32_t address);

// Splits a block-model address into its segment and file offset.
inline void SplitAddress(const Layout &layout, uint32_t address, int *segment, int64_t *offset) {
    if (!layout.blockModel) {
        *segment = 0;
        *offset = address;
        return;
    }
    uint32_t relative = (address - kFirstBlock) & 0x7FFFFF00u;
    // Every read of a data block splits its address: a multiply by the
    // inverse gives the quotient for every 32-bit address in a few cycles,
    // where a divide takes tens.
#if defined(__SIZEOF_INT128__)
    __extension__ using Wide = unsigned __int128;
    const auto quotient = static_cast<uint32_t>((Wide(layout.blockSizeInverse) * relative) >> 64);
#else
    const uint32_t quotient = relative / layout.blockSize;
#endif
    uint32_t remainder = relative - quotient * layout.blockSize;
    *segment = static_cast<int>(remainder / 256);
    *offset = kFirstBlock + (relative - remainder);
}

// ---- Failed operations leave nothing behind (write_journal.cpp, operation_undo.cpp)

// Writes bytes to the main file or a segment file, first keeping what they
// overwrite in the journal. A failed or short write puts every write of the
// operation back and raises error.
void WriteFileBytes(Format1Handle &h, int fd, int64_t offset, const void *bytes, size_t length, int32_t error);
// Notes a segment file the operation created, to be removed if it fails.
void NoteCreatedSegment(File &file, int segment, const std::string &path);
// Puts the files back as the journal found them; false when a write of that
// failed too. Never raises. Clears the journal.
bool UndoWrites(File &file);

// Whether changed blocks and slot writes stay in memory beyond the operation
// (a transaction, or a header held across operations) rather than going to
// the file at its end.
bool HoldsChanges(const Format1Handle &h);
// Called when a call takes the header lock first: the state to go back to.
void BeginOperation(Format1Handle &h);
// Called before a buffer is handed out for changing and before a held slot
// write is replaced: keeps what an earlier operation left there.
void NoteBufferInUse(File &file, CacheBuffer &buffer);
void NoteHeldSlot(File &file, uint32_t address);
// Takes back the failed operation's changes in memory and in the files, then
// gives the header lock up. Never raises.
void AbandonOperation(Format1Handle &h) noexcept;

// ---- Records (records.cpp)

// Reads the record image at address into the first record buffer. A
// negative address reads without locking. Raises the record errors.
void ReadRecord(Format1Handle &h, int64_t address);

// Reads the record at address without locking straight into the caller's
// buffer (the primary key area, then the data) when it is one part or slot
// the view or cache shows and the buffer holds it whole: the bytes copied,
// or -1 for the general way, ReadRecord and a copy from the record buffer.
// Raises the record errors as ReadRecord does; the record buffer then holds
// the key length byte alone.
int32_t ReadRecordStraight(Format1Handle &h, uint32_t address, uint8_t *buffer, int32_t size);

// Appends the data of the record's further parts (after the first) to out.
void ReadContinuation(Format1Handle &h, std::vector<uint8_t> &out);

// A record as the writing side hands it over: the key length byte and the
// primary key area, and the data of all its parts.
struct RecordImage {
    std::vector<uint8_t> area; // 1 + primary key area length bytes
    std::vector<uint8_t> data;
};

// Record storage (record_storage.cpp). Insert returns the new record address
// (parts beyond the first are stored uncounted); Rewrite returns the address,
// which changes when the record no longer fits where it was. Without `lock`
// the new record takes no operating-system lock.
uint32_t InsertRecord(Format1Handle &h, const RecordImage &record, bool counted, bool lock);
// Slot-model writes and reads (slot_io.cpp): held back inside a transaction.
void WriteSlotBytes(Format1Handle &h, uint32_t address, const uint8_t *bytes, size_t length, int32_t error);
int64_t ReadSlotBytes(Format1Handle &h, uint32_t address, uint8_t *out, size_t length);
void FlushPendingSlots(Format1Handle &h);
uint32_t RewriteRecord(Format1Handle &h, uint32_t address, const RecordImage &record);
// Raises 13 for a record that storage would refuse: more data than a record
// holds, or (block model) a part that does not fit an empty data block.
// Writers call it before they change anything.
void CheckRecordFits(Format1Handle &h, const RecordImage &record);
void DeleteRecord(Format1Handle &h, uint32_t address);

// Gives numeric key segments that hold no number the next sequence number
// (auto_number.cpp). Returns false when a field held a number or something
// that is not one: the sequence counter then does not move after the write.
bool NumberNewRecord(Format1Handle &h, RecordImage &record, bool mayReplace);

// ---- Keys (keys.cpp, search.cpp)

// Sets the selected key's widths (SelectOtherKey) unless they stand already.
void SelectOtherKey(Format1Handle &h, int key);
inline void SelectKey(Format1Handle &h, int key) {
    // Every read selects its key again: the widths stand while the key and
    // its length are unchanged (a dropped key changes the length), and the
    // division of a new selection is the dearest step.
    if (key != h.currentKeyNumber || h.keyWidth != KeyWidth(h.layout().keys[key].length) || h.entriesPerNode <= 0)
        SelectOtherKey(h, key);
}
// Builds key k's value of a record image into out (key width bytes used):
// alternate keys end with the record address, and key 0 with the sequence
// flag with the next sequence number when withSequence.
void BuildKeyValue(Format1Handle &h, int key, const uint8_t *record, uint8_t *out, uint32_t address, bool withSequence);
// Turns a value of the selected key between the caller's form and the
// stored form.
void TransformKey(Format1Handle &h, uint8_t *key, KeyForm to);
// Search modes: 0 and 1 as the callers of reads ask (1 also climbs where the
// counter check forbids it otherwise); kSearchToInsert finds where a new entry
// goes and never climbs.
constexpr int kSearchToInsert = 2;
int Search(Format1Handle &h, const uint8_t *value, int mode);
int SuffixSearch(Format1Handle &h, const uint8_t *value);
int Move(Format1Handle &h, int delta);

// The leaf cursor (leaf_cursor.cpp). Changes of where the block bytes lie:
// a pointer into the cache or the file view holds while this is unchanged.
inline uint64_t BlockBytesStamp(const File &file) {
    return file.cacheChanges + (file.view ? file.view->Mappings() : 0);
}
// Inline: every step of a scan keeps or checks a leaf and a data block.
inline KeptBlock KeepBlock(const File &file, uint32_t address, const uint8_t *bytes) {
    return KeptBlock{address, bytes, file.treeGeneration, BlockBytesStamp(file), file.ChangeCounter()};
}
inline bool StillHeld(const File &file, const KeptBlock &kept) {
    return kept.bytes && kept.generation == file.treeGeneration && kept.counter == file.ChangeCounter() &&
           kept.bytesStamp == BlockBytesStamp(file);
}
void DropCursor(Format1Handle &h);
// Makes the cursor stand where the last search or move left the path, the
// saved position being that entry; no cursor when the path is stale.
void PlaceCursor(Format1Handle &h);
// Steps delta entries (-1, 0, +1) inside the cursor's leaf into h.result and
// the current key; false when the cursor does not hold or the step leaves
// the leaf, for a full Move to do.
bool CursorStep(Format1Handle &h, int delta);
// The entry delta entries from the cursor and its position, without moving
// the handle: null where CursorStep would answer false. StandOnEntry then
// moves the handle's result, current key, path and cursor there.
const uint8_t *CursorEntry(const Format1Handle &h, int delta, Position *to);
void StandOnEntry(Format1Handle &h, const Position &at, const uint8_t *entry);
// Asks for the bytes of the records some entries further in the cursor's
// leaf, so that they arrive while the caller works. A hint only.
void PrefetchNextRecord(Format1Handle &h, int delta);
// The same for a cursor the caller has just found holding.
void PrefetchFromCursor(Format1Handle &h, int delta);
// Steps within the saved leaf while it is cached, without a search from the
// root; false when a full Move is needed. Reads the record when it has one.
bool FastMove(Format1Handle &h, int delta);

// Key maintenance (key_maintenance.cpp), at the position of the last search
// of the selected key. The pointer is the negated record address of a leaf
// entry.
void InsertEntry(Format1Handle &h, const uint8_t *value, int32_t pointer);
void DeleteEntry(Format1Handle &h);

// The selected key's tree as the shared tree routines walk it: nodes through
// the cache, the root in the header (key_maintenance.cpp). A damaged node
// raises error 10 and a root without its end entry 22; a tree deeper than 16
// levels throws TooDeepTree, which a search answers with "not found" and a
// growing tree with error 12.
struct TooDeepTree {};
class SelectedTree : public TreeNodes {
  public:
    explicit SelectedTree(Format1Handle &h) : h_(h) {}
    const uint8_t *Read(uint32_t node) override {
        lastNode_ = node;
        return lastBytes_ = PeekBlock(h_, node, kBlockKeyNode);
    }
    // The node read last, kept for the leaf cursor: a search or step ends
    // reading its leaf.
    KeptBlock LastRead() const { return KeepBlock(h_.file(), lastNode_, lastBytes_); }
    void Write(uint32_t node, const uint8_t *image) override;
    uint32_t Add() override;
    void Release(uint32_t node) override;
    uint32_t Root() override { return h_.file().Root(h_.currentKeyNumber); }
    void SetRoot(uint32_t node) override;
    TreeShape Shape() const { return {h_.keyWidth, h_.entryWidth, h_.entriesPerNode, h_.blockSize}; }

  protected:
    void Unwind(TreeFault fault) override;

  private:
    Format1Handle &h_;
    uint32_t lastNode_ = 0;
    const uint8_t *lastBytes_ = nullptr;
};

// ---- Driver (driver.cpp, open_close.cpp, reads.cpp, dictionary.cpp)

const Driver &TheDriver();
Handle *OpenFormat1(const OpenRequest &request);
int32_t CloseFormat1(Format1Handle &h);
int32_t CommitFormat1(Format1Handle &h);
int32_t RollbackFormat1(Format1Handle &h);
int32_t DictionaryRead(Format1Handle &h, int32_t index, void *buffer, int32_t size);
int32_t DictionaryAdd(Format1Handle &h, int32_t index, const void *contents, int32_t length);
// Every node of the selected key's tree below node, each once.
void CollectTreeNodes(Format1Handle &h, uint32_t node, int depth, std::set<uint32_t> &blocks);
// Removes key k (1..highest) from the file.
int32_t DropKeySlot(Format1Handle &h, int32_t key);
// Turns the cipher of a new password on for the file and its blocks.
void EncipherExistingBlocks(Format1Handle &h, const uint8_t *storedPassword, size_t length);

// How the file and its keys are built, for the catalog (describe.cpp).
void DescribeLayout(Format1Handle &h, FileLayout &out);

} // namespace orx::f1
