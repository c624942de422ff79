// The format-2 keyed file engine as a driver: the state of an open file (its
// header tables, block map and block cache), the handles on it, and the
// driver operations. Files begin "[Orxky2]"; every block but the header and
// the map blocks is reached through the block map and written copy-on-write,
// so that a change becomes part of the file only when the header is written.
#pragma once

#include "block_source.h"
#include "key_roots.h"
#include "key_tree.h"
#include "record_owner.h"
#include "record_storage.h"

#include "core/core.h"
#include "core/open.h"
#include "keyed/keyed.h"

#include <memory>
#include <string>
#include <vector>

namespace orx::f2 {

constexpr int kFixedHeaderSize = 58;
constexpr uint32_t kExtensionOffset = 2048; // change counter, record count, sequence, end block, directory length
constexpr uint32_t kExtensionSize = 36;
constexpr uint32_t kDirectoryOffset = 2084;
constexpr int kMaxDepth = 16;
// Header bytes 20..31: the heads of the key description and dictionary chains.
constexpr int64_t kChainHeads = 20, kChainHeadsLength = 12;

// Option bits of the fixed header.
constexpr uint8_t kOptFixedKeys = 0x04;      // byte 49
constexpr uint8_t kOptSeparator = 0x08;      // byte 49
constexpr uint8_t kOptLengthPrefixes = 0x10; // byte 49
constexpr uint8_t kOptNoClimb = 0x40;        // byte 49
constexpr uint8_t kOptCompressed = 0x01;     // byte 50
constexpr uint8_t kOptReadsLock = 0x08;      // byte 50
constexpr uint8_t kOptLargeFile = 0x08;      // byte 51

// File control block state bits of this engine.
constexpr uint32_t kStateHeldAcross = 0x002 | 0x040;
constexpr uint32_t kStateHeaderDirty = 0x004;
constexpr uint32_t kStateRawRead = 0x008;
constexpr uint32_t kStateHeaderLocked = 0x010;
constexpr uint32_t kStateReadsLock = 0x100;
constexpr uint32_t kStateHeldByTransaction = 0x800;
constexpr uint32_t kStateHeaderHeld = kStateHeldAcross | kStateHeaderLocked | kStateHeldByTransaction;

// Map directory bits.
constexpr uint8_t kDirSecondCopy = 0x80;
constexpr uint8_t kDirHasFree = 0x40;
constexpr uint8_t kDirChanged = 0x20;
constexpr uint8_t kDirLevel = 0x0F;

// Map entry states besides the block types. Entries 0 and 1 of a group are
// its two map copies; a data block's entry holds 0x80 + its fill level.
constexpr uint8_t kEntryFree = 0x00;
constexpr uint32_t kFirstEntry = 2;
constexpr uint8_t kDataStateFirst = 0x80, kDataStateLast = 0x8F;
inline bool IsDataState(uint8_t state) { return state >= kDataStateFirst && state <= kDataStateLast; }

// What the fixed header says, with every derived value; the key schema it
// starts with is what key building reads.
struct Layout : keyed::KeySchema {
    uint32_t blockSize = 0;       // B
    uint32_t mapEntries = 0;      // E, entries of one map block
    uint32_t maxLogical = 0;      // the most logical blocks the file may have
    uint32_t keyBuffer = 0;       // M + 5
    int keyCount = 0;             // N
    bool largeFile = false;
    uint8_t options1 = 0, options2 = 0, options3 = 0;
    RecordLayout records;
    int numericSegment = -1;
    bool keysLoaded = false; // false when the open was asked to skip the key descriptions
    std::string keyNames[keyed::kMaxKeys]; // bytes 2..25 of each key description, up to a zero
    uint32_t TablesOffset() const { return kExtensionOffset - 4 * static_cast<uint32_t>(keyCount); }
};

// Decodes the fixed header (58 bytes). Returns 0 or error 5.
int32_t DecodeFixedHeader(const uint8_t *header, Layout &layout);
// Adds key description n (its contents, length bytes) to the layout.
// Returns 0, or 5 for a description no file can have.
int32_t DecodeKeyDescription(const uint8_t *contents, int32_t length, int key, Layout &layout);
// Checks the decoded keys against the header: key lengths within M + 4 and
// the entries' width within a block. Returns 0 or 5.
int32_t CheckKeys(Layout &layout);

// One cached block image (logical number 0: holds nothing).
struct CacheBuffer {
    uint32_t block = 0;
    uint32_t stamp = 0;
    bool dirty = false;
    bool map = false; // a map block, addressed by its physical number
    uint32_t noted = 0; // the operation that noted this block's image last
    std::vector<uint8_t> image;
};

// A block as it was before the operation inside a transaction first
// changed it: the image it held as a change of the transaction, or none
// when it was unchanged (the cache then forgets it on the way back).
struct HeldBlock {
    uint32_t block = 0;
    bool changed = false;
    std::vector<uint8_t> image;
};

// What an open transaction had changed when an operation inside it began,
// so that a failed operation takes back only its own changes. Blocks are
// noted as the operation first changes each, so an operation costs what it
// changes, not what the transaction changed before it.
struct HeldChanges {
    bool noting = false; // the operation runs inside a transaction
    uint32_t operation = 0;
    std::vector<uint8_t> tables;
    uint32_t sequence[2] = {};
    std::vector<HeldBlock> blocks;
};

// Where the allocator and the data-block search stand in the map.
struct MapCursor {
    uint32_t group = 0;
    uint32_t entry = 0;
};

// The state of one open format-2 file, shared by the handles of one
// environment that open it. The file's section guards everything here;
// tables and blocks change only under the header lock as well.
struct File : FileControlBlock {
    ~File() override;

    Layout layout;
    uint8_t header[kFixedHeaderSize] = {};
    uint8_t identity[4] = {};

    // File bytes from the key root table to the end of the header block:
    // roots (4N), extension (36), directory (B - 2084).
    std::vector<uint8_t> tables;
    std::vector<uint8_t> committedTables; // the run as the file holds it
    // The header block mapped, for the change counter without a system call
    // (empty where the platform gives no view).
    std::unique_ptr<platform::FileView> view;
    // Set while a read runs: blocks the cache does not hold come straight
    // from the view (see FileBlocks::Read).
    bool readsFromView = false;
    uint32_t sequence[2] = {}; // working copy of the sequence counter (high, low)
    uint32_t recordLimit = 0;  // low word of the maximum, as loaded
    uint32_t loadedCount = 0;  // low word of the record count, as loaded

    std::vector<std::unique_ptr<CacheBuffer>> cache;
    keyed::BlockIndex<CacheBuffer> cacheIndex; // block number to the buffer holding it
    // Moves whenever what the file's blocks or key roots hold as this
    // process sees them may have changed: a block changed, the cache
    // emptied (another process committed, changes dropped), a failed
    // operation taken back, the keys reloaded. A handle's place in a key
    // tree stays good for a sequential step while it stands still.
    uint64_t contentGeneration = 1;
    // The physical blocks the map gave reads of logical blocks lately, each
    // good while the content generation it was found in stands (a change of
    // a map, a commit or another process's commit moves it): a scan reads
    // the same leaf and the same data blocks again and again.
    struct PlaceMemo {
        uint32_t block = 0;
        uint32_t physical = 0;
        uint64_t generation = 0;
    };
    static constexpr uint32_t kPlaceMemos = 1024;
    PlaceMemo places[kPlaceMemos];
    // Moves whenever a cache buffer is bound to another block, swapped for
    // an image noted before, or given up: with the view's mappings, it
    // tells whether an image pointer taken earlier still shows its block.
    uint64_t bufferChanges = 1;
    size_t configuredBuffers = 0;
    uint32_t lruClock = 0;
    // Counts the reloads of the key layout (a key dropped here or by another
    // process): a handle that has not seen the latest stands before the
    // first record again at its next header lock.
    uint32_t layoutGeneration = 0;
    MapCursor allocCursor, searchCursor;
    // The data block added last: until the commit its map entry shows no
    // level, so the search through the map would pass it by and every new
    // piece of a long transaction would take a block of its own.
    uint32_t newestDataBlock = 0;
    HeldChanges held;
    bool headsChanged = false; // a chain head of the fixed header waits for the commit
    // A commit that changes the fixed header (the number of keys) writes it
    // with the header run as one write from offset 0: the bytes before the
    // run as they become, and the same span as the file holds it now, put
    // back when that write fails. Empty otherwise.
    std::vector<uint8_t> headerLead, headerLeadBefore;
    // A password that turns the cipher on: the cipher the file had, until the
    // commit that writes every block enciphered lands.
    std::unique_ptr<CipherState> cipherBefore;
    bool cipherChanging = false;
    std::vector<uint32_t> plainBlocks; // the physical blocks of their plain images

    uint8_t *Roots() { return tables.data(); }
    uint8_t *Extension() { return tables.data() + 4 * layout.keyCount; }
    uint8_t *Directory() { return Extension() + kExtensionSize; }
    uint32_t ChangeCounterLow() { return keyed::Get32(Extension() + 4); }
    // Whether the file's change counter is still the one the tables were
    // read or written with: nothing was committed since.
    bool CounterUnchanged();
    uint32_t RecordCountLow() { return keyed::Get32(Extension() + 12); }
    uint32_t EndBlock() { return keyed::Get32(Extension() + 24); }
    void SetEndBlock(uint32_t block) { keyed::Put32(Extension() + 24, block); }
    uint32_t DirectoryLength() { return keyed::Get16(Extension() + 28); }
    // Bytes of the header run as it is read and written.
    size_t RunLength() { return 4 * layout.keyCount + kExtensionSize + DirectoryLength(); }
    bool Ciphered() const { return cipher && cipher->startIndex >= 0; }
};

// Extends the file view over every block up to the file's end block: called
// where no block pointer is held, since the view may be mapped anew.
void CoverFileEnd(File &file);

// The blocks of the file as one handle's operation sees them: through the
// map and the cache, changes kept until the commit.
class FileBlocks : public BlockSource {
  public:
    explicit FileBlocks(Handle &h) : h_(h) {}
    uint32_t BlockSize() const override;
    const uint8_t *Read(uint32_t block, uint8_t type) override;
    uint8_t *Change(uint32_t block, uint8_t type) override;
    uint8_t *Add(uint8_t type, uint32_t *block) override;
    void Release(uint32_t block) override;
    uint32_t FindDataBlock(int level) override;
    void PublishFillLevel(uint32_t block, int level) override;
    uint64_t ContentGeneration() const override;
    uint64_t ImageStamp() const override;
    [[noreturn]] void Raise(int32_t number) override;

  private:
    Handle &h_;
};

// A format-2 handle: where the caller stands, and the pieces that walk the
// trees and records of the file for it.
struct Format2Handle : Handle, KeyRoots, RecordOwner {
    Format2Handle();
    ~Format2Handle() override;

    File &file() const { return *static_cast<File *>(fcb); }
    const Layout &layout() const { return file().layout; }

    // Made once the file control block is known.
    void Attach(File &file);
    // Before the first record of key 0: after the open, and after the file's
    // keys changed.
    void StandBeforeFirst();

    // KeyRoots: the file's key root table.
    uint32_t Root(int key) override;
    void SetRoot(int key, uint32_t node) override;
    // RecordOwner: locks and the record count.
    void LockRecordOrRaise(uint32_t address) override;
    void LockNewRecord(uint32_t address) override;
    void CountRecords(int delta) override;

    FileBlocks blocks{*this};
    std::unique_ptr<KeyTree> tree;
    std::unique_ptr<RecordStorage> storage;
    KeyPosition current; // where sequential reading stands
    KeyPosition saved;   // where it stood before a read that may run again
    // Set by a read whose new position is where its search or step left the
    // key tree: the position moves there only once the read holds, so a
    // read that must run again has nothing to put back.
    bool positionFromTree = false;
    Record record;       // the record read last
    int headerTakes = 0; // header lock takes of this call not yet released
    uint32_t layoutSeen = 0; // the file's layout generation this handle stands in
};

inline Format2Handle &AsFormat2(Handle &h) { return static_cast<Format2Handle &>(h); }

// ---- Block map and cache (block_map.cpp, block_cache.cpp) ------------------

// The buffer holding a logical block, read through the map. With `fresh`
// the block is about to be filled from scratch and nothing is read.
CacheBuffer &FetchBlock(Format2Handle &h, uint32_t block, bool fresh);
// A map block (by its physical number).
CacheBuffer &FetchMapBlock(Format2Handle &h, uint32_t block);
// The map entry (4 bytes) of a logical block in the current copy of its
// group's map; `change` marks the map and the group changed.
uint8_t *MapEntry(Format2Handle &h, uint32_t block, bool change);
uint32_t PhysicalOf(Format2Handle &h, uint32_t block);
// Where the map put a block lately, as remembered in this content
// generation (0: not remembered), and remembering it. Inline: every block a
// read takes from the view asks.
inline uint32_t RememberedPlace(const File &file, uint32_t block) {
    const File::PlaceMemo &memo = file.places[block % File::kPlaceMemos];
    return memo.block == block && memo.generation == file.contentGeneration ? memo.physical : 0;
}
inline void RememberPlace(File &file, uint32_t block, uint32_t physical) {
    file.places[block % File::kPlaceMemos] = File::PlaceMemo{block, physical, file.contentGeneration};
}
// The physical block of a logical one when that takes no more than a look
// at a map block already in memory or in the file view; 0 otherwise, and for
// a number the map cannot have. Never raises: for hints.
uint32_t GlancePhysical(File &file, uint32_t block);
// The physical number of a group's current map copy.
uint32_t CurrentMapOf(File &file, uint32_t group);
uint32_t AllocateLogical(Format2Handle &h);
// Drops every cached block (after another process committed, or a failure).
void EmptyCache(File &file);
// The buffer takes block `block` (0: holds nothing) in the cache's index; a
// clean buffer that held that number before forgets it.
void BindBuffer(File &file, CacheBuffer &buffer, uint32_t block);
// The buffer is about to change: inside a transaction its image is noted
// first, for a failed operation to go back to.
void MarkChanged(File &file, CacheBuffer &buffer);
// The buffer of a block changed since the last commit, or null.
CacheBuffer *ChangedBuffer(File &file, uint32_t block);
// After a commit: the buffers beyond the configured number that the
// transaction's changes added go.
void TrimCache(File &file);
// Writes the changed blocks copy-on-write, then the changed maps to their
// other copies, then the header run. Raises on a failed write; the header
// run is the last write, so the file stays as it was until it lands.
void Commit(Format2Handle &h);
// Reads the header run from the file into the tables. Raises 15, or 41 for
// a directory length the header block cannot hold.
void ReadTables(Format2Handle &h);
// Writes the header run (key roots, extension, directory) with the working
// sequence counter.
void WriteHeaderRun(Format2Handle &h);
// Reads the fixed header from the chain heads on again; false when it cannot
// be read.
bool ReadChainHeads(File &file);

// The change counter and the working sequence counter move by one.
void RaiseChangeCounter(File &file);
void NextSequence(File &file);

// Every key node and data block is marked for writing again, enciphered by
// the cipher a new password item sets up; the item's commit writes them
// (encipher_blocks.cpp).
void PrepareCipher(Format2Handle &h, const uint8_t *item, int32_t length);

// ---- Header lock (header_lock.cpp) -----------------------------------------

void TakeHeaderLock(Format2Handle &h);
// Gives the lock up, committing the operation's changes first unless a
// transaction holds them.
void ReleaseHeaderLock(Format2Handle &h, bool force, bool commit);
// A failed call: drops its changes and gives the lock up. Never raises.
void AbandonOperation(Format2Handle &h) noexcept;
// Drops every change held in memory; the tables become the file's.
void DropChanges(File &file);

// The transaction's end for one handle (transactions.cpp).
int32_t CommitFormat2(Format2Handle &h);
int32_t RollbackFormat2(Format2Handle &h);

// The writing slots (writes.cpp).
int32_t WriteSlot(Format2Handle &h, const uint8_t *data, int32_t length, const uint8_t *key, int32_t keyLength,
                  int32_t mode, int32_t offset);
int32_t RemoveSlot(Format2Handle &h, const uint8_t *key, int32_t keyLength);

// ---- Driver (driver.cpp, open_close.cpp, reads.cpp, chains.cpp) ------------

const Driver &TheDriver();
Handle *OpenFormat2(const OpenRequest &request);
int32_t CloseFormat2(Format2Handle &h);

// Reads record `index` of a chain of slotted records (key descriptions or
// dictionary) into buffer; returns the content length or raises.
int32_t ReadChainRecord(Format2Handle &h, uint8_t type, int32_t index, uint8_t *buffer, int32_t size);
int32_t DictSlot(Format2Handle &h, int32_t index, void *buffer, int32_t size);
// The cipher the dictionary's password entry sets up, or null (the file's
// blocks are plain).
std::unique_ptr<CipherState> DictionaryCipher(Format2Handle &h);
// Adds (one past the last) or replaces record `index` of a chain.
int32_t AddChainRecord(Format2Handle &h, uint8_t type, int32_t index, const uint8_t *contents, int32_t length);
// Takes record `index` out of a chain (error 3 when the chain has none).
void RemoveChainRecord(Format2Handle &h, uint8_t type, int32_t index);

// Removes key `key` (1 and above) from the file: its tree, its description,
// its root; later keys move down by one (drop_key.cpp).
int32_t DropKeySlot(Format2Handle &h, int32_t key);
// Reads the fixed header and the key descriptions again into the layout, for
// a file whose keys changed; every handle of the file stands before the
// first record of key 0 from its next header lock on.
void ReloadLayout(Format2Handle &h);
// Reads key descriptions 0..N-1 into a layout whose fixed header is decoded.
void LoadKeyDescriptions(Format2Handle &h, Layout &layout);

int32_t SeekSlot(Format2Handle &h, const uint8_t *key, int32_t length, int32_t keyNumber);
int32_t ReadSlot(Format2Handle &h, void *buffer, int32_t size, int32_t mode, int32_t offset, uint32_t address);
int32_t SetPosSlot(Format2Handle &h, int32_t position);
int32_t GetPosSlot(Format2Handle &h);
int32_t GetKeySlot(Format2Handle &h, void *buffer, int32_t size, int32_t keyNumber);
int32_t KeyAdjustSlot(Format2Handle &h, uint8_t *key, int32_t length, int32_t keyNumber);
int32_t RawReadModeSlot(Format2Handle &h, int32_t on);
// How the file is built, as the catalog describes files and keys; the counts
// are read under the header lock, so they are the file's now.
void DescribeLayout(Format2Handle &h, FileLayout &out);

// Asks for the records a few entries further along the current leaf in the
// direction of a scan, so that their bytes are near when the scan gets there
// (read_ahead.cpp). A hint: never raises, changes nothing.
void ReadAhead(Format2Handle &h, const KeyPosition &at, int direction);

// Builds key `key`'s value of a record (key width bytes into out).
void BuildValue(Format2Handle &h, int key, const Record &record, uint8_t *out);
// The record image key building reads: key byte, area, data length, data.
std::vector<uint8_t> ImageOf(const Format2Handle &h, const Record &record);

} // namespace orx::f2
