// A handle on a file that an I/O server holds. A plain handle sends every
// operation to the server and reads sequential restricted reads in growing
// bulk windows; a cached handle holds the whole file, read once in the order
// of one key, and answers seeks and reads from memory until a change or
// another key order turns it plain for the rest of its life.
#pragma once

#include "replies.h"

#include "../core/core.h"
#include "../core/open.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orx::remote {

// Flag word bits: the server's file takes the header lock for every read
// (it may be read in bulk, never held whole), and a record was written or
// removed through this handle (bulk reads would miss the change).
constexpr int32_t kFlagBulkReads = 0x100;
constexpr int32_t kFlagChanged = 0x4000;

// Restricted read flag: the caller allows reading ahead in bulk.
constexpr int32_t kReadAheadAllowed = 0x4;
// Open flag: never hold the file whole.
constexpr int32_t kOpenNotWhole = 0x4;

// The bulk window's bounds, and the cap of the bulk area.
constexpr int32_t kDefaultMinWindow = 1;
constexpr int32_t kDefaultMaxWindow = 30;
constexpr int64_t kLargestBulkArea = 0xA00000;
// What a bulk entry carries beyond its record and key: result, position,
// the encoded length and the data's count, the key length byte, and slack.
constexpr int32_t kBulkEntryOverhead = 24;

struct RemoteFile : FileControlBlock {
    std::string path;
    int32_t serverHandle = 0;
    FileFacts facts;
};

struct RemoteHandle : Handle {
    std::unique_ptr<RemoteFile> file;
    int32_t flagWord = 0;
    int32_t openExtra = 0;     // low byte of the open's further argument
    bool closePending = false; // closed inside a transaction: closed at its end

    // Cached handles: the whole file, the current entry (entries.size() when
    // past the last) and the key whose order the block has.
    bool cacheLoaded = false;
    WholeFile cache;
    size_t cursor = 0;
    bool beforeCursor = false; // a seek found no equal key: the next read takes the cursor's entry
    int32_t cacheKey = 0;

    // Plain handles: the last bulk block, the next entry to serve in it, the
    // record position of the entry served last (0: none) and the window.
    std::vector<uint8_t> bulk;
    size_t bulkNext = 0;
    bool bulkActive = false;
    int32_t lastBulkPosition = 0;
    int32_t window = kDefaultMinWindow;
    int32_t minWindow = kDefaultMinWindow;
    int32_t maxWindow = kDefaultMaxWindow;
    int64_t bulkArea = 0;

    int32_t serverHandle() const { return file->serverHandle; }
};

inline RemoteHandle &Remote(Handle &h) { return static_cast<RemoteHandle &>(h); }
inline const RemoteHandle &Remote(const Handle &h) { return static_cast<const RemoteHandle &>(h); }

const Driver &PlainDriver();

// What the open's description tells of the file; the record count as the
// open found it.
HandleFacts FactsFromOpen(const RemoteHandle &h);
const Driver &CachedDriver();

Handle *OpenRemote(const orx::OpenRequest &request);

// The window bounds and the bulk area, at open of a plain handle and when a
// cache is dropped.
void SetUpBulk(RemoteHandle &h);
void ClearBulk(RemoteHandle &h);

// Gives up the cache: the handle is plain from now on.
void DropCache(RemoteHandle &h);

// After the server answered -1: asks the server for the handle's error
// number and raises it (43 when the server cannot say).
[[noreturn]] void RaiseServerError(RemoteHandle &h);

// The plain handle's restricted read: bulk windows or single reads.
int32_t PlainRestrictedRead(RemoteHandle &h, const RestrictedReadArgs &args);

} // namespace orx::remote
