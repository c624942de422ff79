// The cached remote handle: a file of few records is read whole, in the
// order of one key, with one request; seeks and reads are then answered from
// memory. Positions are where an entry begins in the block.
#include "remote_handle.h"
#include "session.h"

#include "../core/errors.h"
#include "../core/restrict.h"

#include <algorithm>
#include <cstring>

namespace orx::remote {

using namespace wire;

namespace {

constexpr int32_t kReadLockBits = ORK_READ_LOCK | ORK_READ_UNLOCK_ALL;

struct Entry {
    const uint8_t *key;
    size_t keyLength;
    const uint8_t *record;
    size_t recordLength;
};

Entry EntryAt(const RemoteHandle &h, size_t index) {
    const uint8_t *at = h.cache.block.data() + h.cache.entries[index];
    const size_t keyLength = at[0];
    const size_t recordLength = size_t(at[1 + keyLength]) << 8 | at[2 + keyLength];
    return Entry{at + 1, keyLength, at + 3 + keyLength, recordLength};
}

// Seeks name keys from 1 (0: the current key, the first after an open);
// the cache keeps the key's index.
int32_t KeyIndex(int32_t seekNumber, int32_t current) { return seekNumber >= 1 ? seekNumber - 1 : current; }

// Loads the whole file in the order of keyNumber (a seek's number). False when it cannot be
// held; the handle is plain then.
bool Load(RemoteHandle &h, int32_t keyNumber) {
    bool loaded = false;
    {
        HandleCall call(h, kLoadFile);
        call.out().Int32(h.serverHandle()), call.out().Int32(keyNumber);
        FrameReader &in = call.Send();
        try {
            loaded = ReadWholeFile(in, h.file->facts.recordCount, h.cache);
        } catch (const MalformedFrame &) {
            loaded = false;
        }
    }
    if (!loaded) {
        DropCache(h);
        return false;
    }
    h.cacheLoaded = true;
    h.cacheKey = KeyIndex(keyNumber, 0);
    h.cursor = 0;
    return true;
}

// Unsigned comparison of the entry's key with the search key over the search
// key's length; a shorter entry key that matches as far as it goes is less.
int CompareKey(const Entry &e, const uint8_t *key, size_t length) {
    const size_t common = std::min(e.keyLength, length);
    const int order = common ? std::memcmp(e.key, key, common) : 0;
    if (order != 0)
        return order;
    return e.keyLength < length ? -1 : 0;
}

int32_t ReadCurrent(RemoteHandle &h, void *buffer, int32_t size) {
    if (h.cursor >= h.cache.entries.size())
        RaiseError(h, kErrEndOfFile);
    const Entry e = EntryAt(h, h.cursor);
    const size_t copied = std::min(e.recordLength, static_cast<size_t>(size));
    if (buffer && copied)
        std::memcpy(buffer, e.record, copied);
    return static_cast<int32_t>(copied);
}

class Cached : public Driver {
  public:
    int32_t Close(Handle &h) const override { return PlainDriver().Close(h); }
    int32_t Dict(Handle &h, int32_t kind, void *buffer, int32_t size) const override {
        return PlainDriver().Dict(h, kind, buffer, size);
    }

    int32_t Seek(Handle &hb, const uint8_t *key, int32_t keyLength, int32_t keyNumber) const override {
        RemoteHandle &h = Remote(hb);
        if (!h.cacheLoaded && !Load(h, keyNumber))
            return PlainDriver().Seek(h, key, keyLength, keyNumber);
        if (KeyIndex(keyNumber, h.cacheKey) != h.cacheKey) {
            DropCache(h);
            return PlainDriver().Seek(h, key, keyLength, keyNumber);
        }
        const size_t length = keyLength > 0 ? static_cast<size_t>(keyLength) : 0;
        h.beforeCursor = true; // until a key is found equal
        if (length == 0) { // no stored key is empty: the first entry follows
            h.cursor = 0;
            RaiseError(h, kErrInvalidKey);
        }
        for (h.cursor = 0; h.cursor < h.cache.entries.size(); ++h.cursor) {
            const int order = CompareKey(EntryAt(h, h.cursor), key, length);
            if (order == 0) {
                h.beforeCursor = false;
                return 0;
            }
            if (order > 0)
                break;
        }
        RaiseError(h, kErrInvalidKey);
    }

    int32_t Write(Handle &hb, const uint8_t *record, int32_t length, const uint8_t *key, int32_t keyLength,
                  int32_t writeMode, int32_t extra) const override {
        DropCache(Remote(hb));
        return PlainDriver().Write(hb, record, length, key, keyLength, writeMode, extra);
    }

    int32_t Remove(Handle &hb, const uint8_t *key, int32_t keyLength, int32_t extra) const override {
        DropCache(Remote(hb));
        return PlainDriver().Remove(hb, key, keyLength, extra);
    }

    int32_t SetPos(Handle &hb, int32_t position) const override {
        RemoteHandle &h = Remote(hb);
        if (!h.cacheLoaded && !Load(h, 0))
            return PlainDriver().SetPos(h, position);
        h.cursor = IndexOf(h, position);
        return 0;
    }

    int32_t GetPos(Handle &hb) const override {
        RemoteHandle &h = Remote(hb);
        if (!h.cacheLoaded)
            return 0;
        return h.cursor < h.cache.entries.size() ? static_cast<int32_t>(h.cache.entries[h.cursor])
                                                  : static_cast<int32_t>(h.cache.block.size());
    }

    int32_t Read(Handle &hb, void *buffer, int32_t size, int32_t mode, int32_t offset,
                 int32_t position) const override {
        RemoteHandle &h = Remote(hb);
        if (!h.cacheLoaded && !Load(h, 0))
            return PlainDriver().Read(h, buffer, size, mode, offset, position);
        const bool beforeCursor = h.beforeCursor;
        h.beforeCursor = false;
        switch (mode & ~kReadLockBits) {
        case ORK_READ_SAME:
            break;
        case ORK_READ_NEXT:
            // After a seek that found no equal key the entry after the gap
            // is the next one; at the last entry the cursor stays, as a
            // local file's does.
            if (beforeCursor)
                break;
            if (h.cursor + 1 >= h.cache.entries.size())
                RaiseError(h, kErrEndOfFile);
            ++h.cursor;
            break;
        case ORK_READ_PREVIOUS:
            if (h.cursor == 0)
                RaiseError(h, kErrEndOfFile);
            --h.cursor;
            break;
        default:
            h.cursor = IndexOf(h, position);
        }
        return ReadCurrent(h, buffer, size);
    }

    int32_t RawReadMode(Handle &h, int32_t on) const override { return PlainDriver().RawReadMode(h, on); }
    int32_t UnlockRecord(Handle &h, int32_t offset) const override { return PlainDriver().UnlockRecord(h, offset); }

    // The server's handle does not stand where the cache's cursor does: the
    // key of the cache's order is answered here.
    int32_t GetKey(Handle &hb, void *buffer, int32_t size, int32_t keyNumber) const override {
        RemoteHandle &h = Remote(hb);
        if (!h.cacheLoaded || keyNumber != h.cacheKey)
            return PlainDriver().GetKey(h, buffer, size, keyNumber);
        if (size < 1)
            RaiseError(h, kErrLength);
        if (h.cursor >= h.cache.entries.size())
            RaiseError(h, kErrEndOfFile);
        const Entry e = EntryAt(h, h.cursor);
        const size_t copied = std::min(e.keyLength, static_cast<size_t>(size));
        std::memset(buffer, 0, static_cast<size_t>(size));
        std::memcpy(buffer, e.key, copied);
        return static_cast<int32_t>(copied);
    }

    int32_t KeyAdjust(Handle &h, uint8_t *key, int32_t keyLength, int32_t word) const override {
        return PlainDriver().KeyAdjust(h, key, keyLength, word);
    }
    int32_t DictAdd(Handle &h, int32_t kind, const void *buffer, int32_t length) const override {
        return PlainDriver().DictAdd(h, kind, buffer, length);
    }
    int32_t LockHeader(Handle &) const override { return 0; }
    int32_t UnlockHeader(Handle &, int32_t, int32_t) const override { return 0; }
    int32_t DropKey(Handle &h, int32_t keyNumber) const override { return PlainDriver().DropKey(h, keyNumber); }

    // Conditions are tested here, on the records the cache reads.
    int32_t RestrictedRead(Handle &h, const RestrictedReadArgs &args) const override {
        return GenericRestrictedRead(h, args);
    }

    HandleFacts Facts(const Handle &hb) const override {
        HandleFacts facts = FactsFromOpen(Remote(hb));
        const RemoteHandle &h = Remote(hb);
        if (h.cacheLoaded && h.cursor < h.cache.entries.size()) {
            const Entry e = EntryAt(h, h.cursor);
            facts.currentKey = e.key;
            facts.currentKeyLength = static_cast<int32_t>(e.keyLength);
        }
        return facts;
    }

  private:
    // The entry that begins at position; past the last one when none does.
    static size_t IndexOf(const RemoteHandle &h, int32_t position) {
        const auto &entries = h.cache.entries;
        const auto found = std::lower_bound(entries.begin(), entries.end(), static_cast<uint32_t>(position));
        if (position < 0 || found == entries.end() || *found != static_cast<uint32_t>(position))
            return entries.size();
        return static_cast<size_t>(found - entries.begin());
    }
};

} // namespace

const Driver &CachedDriver() {
    static const Cached driver;
    return driver;
}

void DropCache(RemoteHandle &h) {
    h.cache = WholeFile{};
    h.cacheLoaded = false;
    h.cursor = 0;
    SetUpBulk(h);
    h.driver = &PlainDriver();
    h.type = kTypeRemote;
}

} // namespace orx::remote
