// The reading slots of the format-2 driver: Seek, Read (in key order, by
// address, or in address order in raw read mode), SetPos, GetPos, GetKey,
// KeyAdjust and RawReadMode. Each runs under the header lock, which brings
// the header tables up to date with what other processes committed.
#include "format2.h"

#include "core/errors.h"
#include "core/locks.h"

#include <algorithm>
#include <cstring>

namespace orx::f2 {

void RawStep(Format2Handle &h, int direction);

namespace {

// Runs a read, giving the header lock back without a commit. When nothing
// holds the file the read runs first without the lock: the cache and the
// tables are the file's as long as its change counter stays where they left
// it, which is checked before and after the work (a commit writes only to
// blocks the committed map leaves spare, the header last). A read that saw
// the counter move is repeated under the lock, from where the handle stood.
// Blocks the cache does not hold are read straight from the file view for
// the length of a read's work (which holds the file's section).
class ViewReads {
  public:
    explicit ViewReads(File &file) : file_(file) {
        CoverFileEnd(file);
        file.readsFromView = true;
    }
    ~ViewReads() { file_.readsFromView = false; }
    ViewReads(const ViewReads &) = delete;
    ViewReads &operator=(const ViewReads &) = delete;

  private:
    File &file_;
};

// The position a read left to the key tree becomes the handle's.
void TakePosition(Format2Handle &h) {
    if (h.positionFromTree)
        h.current = h.tree->Found();
    h.positionFromTree = false;
}

// `treeMoves`: the work changes the position only through positionFromTree,
// so that nothing of it needs keeping for a second run.
template <class Work> int32_t Locked(Format2Handle &h, Work &&work, bool mayRunUnlocked = true, bool treeMoves = false) {
    File &file = h.file();
    h.positionFromTree = false;
    if (mayRunUnlocked && !(file.state & (kStateHeaderHeld | kStateReadsLock | kStateRawRead))) {
        FileSection section(h);
        if (h.layoutSeen == file.layoutGeneration && file.CounterUnchanged()) {
            if (!treeMoves)
                h.saved = h.current; // into the handle's own buffer: no allocation a call
            const int32_t error = h.error;
            try {
                const ViewReads fromView(file);
                const int32_t result = work();
                if (file.CounterUnchanged()) {
                    TakePosition(h);
                    return result;
                }
            } catch (const RaisedError &) {
                h.positionFromTree = false;
                if (file.CounterUnchanged())
                    throw; // a real failure, not one of a file changing underneath
            }
            if (!treeMoves)
                h.current = h.saved;
            h.positionFromTree = false;
            h.error = error;
        }
    }
    TakeHeaderLock(h);
    int32_t result;
    {
        const ViewReads fromView(file);
        result = work();
    }
    TakePosition(h);
    ReleaseHeaderLock(h, false, false);
    return result;
}

int KeyWidthOf(const Format2Handle &h, int key) {
    return keyed::TreeShape::ForKey(h.layout().keys[key].length, h.layout().blockSize).keyWidth;
}

// Key numbers of seek and key adjust: 1..N a key, 0 and below the current one.
int SelectCallerKey(Format2Handle &h, int32_t keyNumber) {
    if (keyNumber > h.layout().keyCount || !h.layout().keysLoaded)
        RaiseError(h, kErrKeyNumber);
    const int key = keyNumber >= 1 ? keyNumber - 1 : h.current.key;
    h.tree->Select(key);
    return key;
}

// A read takes the record's lock only when it keeps it: the pieces it reads
// come from block images of one commit, which the change counter vouches
// for, so the lock adds nothing to what a plain read sees (as in format 1,
// where only a record of several parts is read under its lock).
void FetchOrRaise(Format2Handle &h, uint32_t address, bool keep = false) {
    if (const int32_t result = h.storage->Read(address, keep, h.record))
        RaiseError(h, result);
}

// The record's key value in its current key, and where that entry stands.
void PositionOnRecord(Format2Handle &h, uint32_t address) {
    const int key = h.current.key;
    h.tree->Select(key);
    std::vector<uint8_t> value(KeyWidthOf(h, key), 0);
    BuildValue(h, key, h.record, value.data());
    if (h.tree->Search(value.data()) && h.tree->Found().record == address) {
        h.current = h.tree->Found();
    } else {
        h.current.node = 0;
        h.current.index = 0;
        h.current.value = value;
    }
    h.current.key = key;
    h.current.record = address;
}

// Copies the primary key area and the data to the caller; `at` is where the
// read stands.
int32_t CopyOut(Format2Handle &h, const KeyPosition &at, uint8_t *buffer, int32_t size, int32_t offset) {
    const Layout &layout = h.layout();
    const int64_t area = layout.primaryKeyLength;
    const std::vector<uint8_t> &data = h.record.data;
    if (!buffer)
        return static_cast<int32_t>(area + static_cast<int64_t>(data.size()));
    // In a file of keys only the area is the entry's key bytes; what the
    // source lacks of the area reads as zeros.
    const uint8_t *source;
    size_t sourceLength;
    if (layout.maxDataLength == 0) {
        source = at.value.data() + 1;
        sourceLength = std::min<size_t>(at.value[0], at.value.size() - 1);
    } else {
        source = h.record.area.data() + 1;
        sourceLength = h.record.area.empty() ? 0 : h.record.area.size() - 1;
    }
    const int64_t areaCopied = std::max<int64_t>(0, std::min<int64_t>(std::min<int64_t>(size, area), area - offset));
    if (areaCopied > 0) {
        const size_t from = static_cast<size_t>(offset), n = static_cast<size_t>(areaCopied);
        const size_t present = from < sourceLength ? std::min(n, sourceLength - from) : 0;
        if (present > 0)
            std::memcpy(buffer, source + from, present);
        if (n > present)
            std::memset(buffer + present, 0, n - present);
    }
    const int64_t dataLeft = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - offset);
    const int64_t dataCopied = std::min<int64_t>(size - areaCopied, dataLeft);
    if (dataCopied > 0)
        std::memcpy(buffer + areaCopied, data.data() + offset, static_cast<size_t>(dataCopied));
    if (areaCopied + std::max<int64_t>(0, offset) < area || dataCopied < dataLeft)
        return -2;
    return static_cast<int32_t>(areaCopied + dataCopied);
}

int32_t ReadWork(Format2Handle &h, uint8_t *buffer, int32_t size, int32_t mode, int32_t offset, uint32_t address) {
    const int step = mode & 0xFF;
    if (mode & ORK_READ_UNLOCK_ALL)
        ReleaseKeptLocks(h, -1);
    if (step >= 1 && step <= 3) {
        const int direction = step == 1 ? 0 : (step == 2 ? 1 : -1);
        if (h.file().state & kStateRawRead) {
            RawStep(h, direction);
        } else {
            if (!h.tree->Step(h.current, direction))
                RaiseError(h, kErrEndOfFile);
            FetchOrRaise(h, h.tree->Found().record, mode & ORK_READ_LOCK);
            h.positionFromTree = true;
            ReadAhead(h, h.tree->Found(), direction);
        }
    } else {
        if (address == 0 || h.layout().maxDataLength == 0)
            RaiseError(h, kErrBadFunctionCode);
        FetchOrRaise(h, address, mode & ORK_READ_LOCK);
        PositionOnRecord(h, address);
    }
    if (mode & ORK_READ_LOCK)
        KeepRecordLock(h);
    return CopyOut(h, h.positionFromTree ? h.tree->Found() : h.current, buffer, size, offset);
}

} // namespace

int32_t SeekSlot(Format2Handle &h, const uint8_t *key, int32_t length, int32_t keyNumber) {
    constexpr int32_t kRawReadKey = -1000;
    File &file = h.file();
    if (keyNumber == kRawReadKey) {
        FileSection section(h);
        file.state |= kStateRawRead;
        h.current.record = 0;
        std::fill(h.current.value.begin(), h.current.value.end(), 0);
        return 0;
    }
    return Locked(h, [&] {
        file.state &= ~kStateRawRead;
        SelectCallerKey(h, keyNumber);
        uint8_t value[keyed::kEndMarker + 1]; // a key width is at most 255
        h.tree->CallerValue(key, length, value);
        const bool found = h.tree->Seek(value);
        h.positionFromTree = true;
        if (found)
            return 0;
        h.error = kErrInvalidKey;
        return -1;
    }, true, true);
}

int32_t ReadSlot(Format2Handle &h, void *buffer, int32_t size, int32_t mode, int32_t offset, uint32_t address) {
    if (offset < 0)
        RaiseError(h, kErrBadRecordOffset);
    // Record locks are taken and given up under the header lock.
    const bool locks = (mode & (ORK_READ_LOCK | ORK_READ_UNLOCK_ALL)) != 0;
    // A step in key order moves the position only through the key tree.
    const bool treeMoves = (mode & 0xFF) >= 1 && (mode & 0xFF) <= 3;
    return Locked(h, [&] { return ReadWork(h, static_cast<uint8_t *>(buffer), size, mode, offset, address); }, !locks,
                  treeMoves);
}

int32_t SetPosSlot(Format2Handle &h, int32_t position) {
    return Locked(h, [&] {
        const uint32_t address = static_cast<uint32_t>(position);
        h.tree->Select(h.current.key);
        if (h.layout().maxDataLength == 0) {
            // Without record data a position names a leaf entry.
            const uint32_t node = address >> 8;
            const int index = static_cast<int>(address & 0xFF);
            const uint8_t *image = h.blocks.Read(node, kKeyNodeBlock);
            const keyed::TreeShape &shape = h.tree->Shape();
            if (index >= image[kBlockCount] || index >= shape.capacity)
                RaiseError(h, kErrInvalidKey);
            const uint8_t *entry = image + kBlockHeader + shape.entryWidth * index;
            h.current.node = node;
            h.current.index = index;
            h.current.record = 0;
            h.current.value.assign(entry + 4, entry + 4 + shape.keyWidth);
            return 0;
        }
        if (const int32_t result = h.storage->Read(address, true, h.record))
            return result;
        PositionOnRecord(h, address);
        h.current.node = 0;
        h.current.index = 0;
        return 0;
    });
}

int32_t GetPosSlot(Format2Handle &h) {
    if (h.layout().maxDataLength == 0)
        return static_cast<int32_t>(h.current.node << 8 | static_cast<uint32_t>(h.current.index));
    return static_cast<int32_t>(h.current.record);
}

int32_t GetKeySlot(Format2Handle &h, void *buffer, int32_t size, int32_t keyNumber) {
    if (keyNumber < -1 || keyNumber >= h.layout().keyCount)
        RaiseError(h, kErrKeyNumber);
    const int key = keyNumber == -1 ? h.current.key : keyNumber;
    const int width = KeyWidthOf(h, key) - (keyed::KeyHasSuffix(h.layout(), key) ? 4 : 0);
    if (!buffer || size < 1 || size < width)
        RaiseError(h, kErrLength);
    return Locked(h, [&] {
        std::vector<uint8_t> value;
        const bool onKey = key == h.current.key && h.current.value[0] != 0 && h.current.value[0] != keyed::kEndMarker;
        if (onKey) {
            value = h.current.value;
        } else {
            if (h.current.record == 0 || h.layout().maxDataLength == 0)
                RaiseError(h, kErrInvalidKey);
            FetchOrRaise(h, h.current.record);
            value.assign(KeyWidthOf(h, key), 0);
            BuildValue(h, key, h.record, value.data());
        }
        value.resize(KeyWidthOf(h, key));
        keyed::TransformKey(h.layout(), key, value.data(), keyed::KeyForm::Caller);
        // The suffix is the file's own: callers never give it, so they get
        // the visible value.
        int32_t length = std::min<int32_t>(value[0], static_cast<int32_t>(value.size()) - 1);
        if (keyed::KeyHasSuffix(h.layout(), key))
            length = std::max(0, length - 4);
        length = std::min(size, length);
        std::memset(buffer, 0, static_cast<size_t>(size));
        std::memcpy(buffer, value.data() + 1, static_cast<size_t>(length));
        return length;
    });
}

int32_t KeyAdjustSlot(Format2Handle &h, uint8_t *key, int32_t length, int32_t keyNumber) {
    return Locked(h, [&] {
        const int selected = SelectCallerKey(h, keyNumber);
        uint8_t value[keyed::kEndMarker + 1]; // a key width is at most 255
        h.tree->CallerValue(key, length, value);
        // Only the caller's own bytes are written back: a fixed-length key's
        // filled-out rest would pass the end of a shorter buffer.
        if (key && length > 0)
            std::memcpy(key, value + 1, static_cast<size_t>(std::min(length, KeyWidthOf(h, selected) - 1)));
        return 0;
    });
}

int32_t RawReadModeSlot(Format2Handle &h, int32_t on) {
    FileSection section(h);
    File &file = h.file();
    const int32_t before = (file.state & kStateRawRead) ? 1 : 0;
    if (on) {
        file.state |= kStateRawRead;
        h.current.record = 0;
    } else {
        file.state &= ~kStateRawRead;
    }
    return before;
}

} // namespace orx::f2
