// The reading slots of the format-1 driver: Read, Seek, SetPos, GetPos,
// GetKey and KeyAdjust. Reads and seeks first run without the header lock and
// are checked against the file's change counter afterwards; only a stale
// result is repeated under the lock.
#include "reads.h"

#include "core/errors.h"
#include "core/locks.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {
namespace {

constexpr uint32_t kLockingStates = kStateHeldWholeFile | kStateHeaderLocked | kStateExclusiveOpen | kStateReadsLock;

template <class Core> int32_t RunValidated(Format1Handle &h, bool needsLock, Core &&core) {
    File &file = h.file();
    if (!needsLock && !(file.state & kLockingStates)) {
        FileSection section(h);
        const Position saved = h.saved;
        std::memcpy(h.savedKeyBackup.data(), h.savedKey.data(), h.savedKey.size());
        const int32_t error = h.error;
        try {
            int32_t result = core();
            if (ReadStillValid(h))
                return result;
        } catch (const RaisedError &) {
            if (ReadStillValid(h))
                throw; // a real failure, not one of a file changing underneath
        }
        h.saved = saved;
        std::memcpy(h.savedKey.data(), h.savedKeyBackup.data(), h.savedKey.size());
        h.error = error;
        DropCursor(h); // what it stood on may have changed
    }
    TakeHeaderLock(h);
    int32_t result = core();
    ReleaseHeaderLock(h, false);
    return result;
}

void SaveCurrentKey(Format1Handle &h) {
    std::memcpy(h.savedKey.data(), h.currentKey.data(), h.keyWidth);
    std::memset(h.savedKey.data() + h.keyWidth, 0, h.savedKey.size() - h.keyWidth);
}

void ReleaseAllRecordLocks(Format1Handle &h) {
    ReleaseKeptLocks(h, -1);
    ReleaseRecordLock(h);
}

// The record's lock while its further parts are read, so that no other
// process changes them halfway; a lock the handle already has stays.
class PartsLock {
  public:
    PartsLock(Format1Handle &h, int64_t address) : h_(h) {
        const FileControlBlock &fcb = *h.fcb;
        if ((fcb.lockInHand.length != 0 && fcb.lockInHand.offset == address) || IsKept(fcb, address))
            return;
        LockRecordOrRaise(h, address);
        taken_ = true;
    }
    ~PartsLock() {
        if (taken_)
            ReleaseRecordLock(h_);
    }
    PartsLock(const PartsLock &) = delete;
    PartsLock &operator=(const PartsLock &) = delete;

  private:
    Format1Handle &h_;
    bool taken_ = false;
};

// Copies the primary key area and the data (all parts) to the caller.
int32_t CopyOut(Format1Handle &h, uint8_t *buffer, int32_t size, int32_t mode, int32_t offset) {
    const Layout &layout = h.layout();
    if (mode & ORK_READ_LOCK)
        LockRecordOrRaise(h, h.saved.recordAddress);
    const uint8_t *image = h.records[0].data();
    // The data of a record in one part is copied from the image; further
    // parts are gathered behind it first.
    const uint8_t *data = image + 3 + layout.primaryKeyLength;
    int64_t dataLength = h.recordDataLength;
    if (h.continuationAddress != 0) {
        PartsLock lock(h, h.saved.recordAddress);
        h.recordData.assign(data, data + dataLength);
        ReadContinuation(h, h.recordData);
        data = h.recordData.data();
        dataLength = static_cast<int64_t>(h.recordData.size());
    }
    const int64_t total = layout.primaryKeyLength + dataLength;
    if (!buffer)
        return static_cast<int32_t>(total);
    // The area comes from the record image, or from the key in a file of
    // keys only; a data offset starts the copy that far into it.
    const uint8_t *area = layout.maxDataLength == 0 ? h.savedKey.data() + 1 : image + 1;
    const int64_t areaSource = layout.maxDataLength == 0 ? static_cast<int64_t>(h.savedKey.size()) - 1
                                                          : layout.recordBufferLength - 1;
    int64_t areaCopied = std::min<int64_t>(size, layout.primaryKeyLength);
    areaCopied = std::max<int64_t>(0, std::min(areaCopied, areaSource - offset));
    std::memcpy(buffer, area + offset, static_cast<size_t>(areaCopied));
    const int64_t dataLeft = std::max<int64_t>(0, dataLength - offset);
    const int64_t dataCopied = std::min<int64_t>(size - areaCopied, dataLeft);
    if (dataCopied > 0)
        std::memcpy(buffer + areaCopied, data + offset, static_cast<size_t>(dataCopied));
    if (areaCopied < layout.primaryKeyLength || dataCopied < dataLeft)
        return -2;
    return static_cast<int32_t>(areaCopied + dataCopied);
}

void ReadByAddress(Format1Handle &h, uint32_t address, int32_t mode) {
    const Layout &layout = h.layout();
    if (address == 0 || layout.maxDataLength == 0)
        RaiseError(h, kErrBadFunctionCode);
    if (mode & ORK_READ_UNLOCK_ALL)
        ReleaseAllRecordLocks(h);
    ReadRecord(h, -static_cast<int64_t>(address));
    h.saved.recordAddress = address;
    SelectKey(h, h.saved.keyNumber);
    BuildKeyValue(h, h.saved.keyNumber, h.records[0].data(), h.workKey2.data(), address, false);
    if (Search(h, h.workKey2.data(), 0) == 0) {
        h.saved = h.result;
        SaveCurrentKey(h);
    } else {
        h.saved.leaf = 0;
        h.saved.index = 0;
        std::fill(h.savedKey.begin(), h.savedKey.end(), 0);
    }
}

// The record at h.result into the caller's buffer: straight from the file
// where it can be, else through the record buffer.
int32_t ReadResult(Format1Handle &h, uint8_t *buffer, int32_t size, int32_t mode, int32_t offset) {
    if (mode & ORK_READ_UNLOCK_ALL)
        ReleaseAllRecordLocks(h);
    const uint32_t address = h.result.recordAddress;
    if (buffer && offset == 0 && !(mode & ORK_READ_LOCK))
        return ReadRecordStraight(h, address, buffer, size);
    return -1;
}

// The entries a read of the same (1), next (2) or previous (3) record moves.
int StepDelta(int step) { return step == 1 ? 0 : (step == 2 ? 1 : -1); }

// A read of the same, next or previous record inside the cursor's leaf, into
// a buffer that holds the record whole: the handle's saved position moves
// only once the change counter has said that the bytes read were current,
// so nothing needs keeping for going back. A step that cannot be answered so
// (the record in several parts, a stale or failed read) is taken back, and
// -1 sends the read the general way, which reads it again.
int32_t QuickStep(Format1Handle &h, uint8_t *buffer, int32_t size, int delta) {
    File &file = h.file();
    FileSection section(h);
    if (file.state & (kLockingStates | kStateRawRead))
        return -1;
    SelectKey(h, h.saved.keyNumber);
    if (!CursorStep(h, delta))
        return -1;
    const int32_t error = h.error;
    int32_t copied = -1;
    try {
        copied = ReadRecordStraight(h, h.result.recordAddress, buffer, size);
        if (copied >= 0 && !ReadStillValid(h))
            copied = -1;
    } catch (const RaisedError &) {
        h.error = error; // the general way raises it again if it is real
    }
    if (copied < 0) {
        // The step touched only the cursor and the path's last index.
        h.cursor.at = h.saved;
        h.path.indexes[h.path.depth - 1] = h.saved.index;
        return -1;
    }
    h.saved = h.result;
    // The saved key is zero past the key width already: the cursor stands
    // only where SaveCurrentKey left it.
    std::memcpy(h.savedKey.data(), h.currentKey.data(), h.keyWidth);
    if (h.cursor.leaf.bytesStamp != BlockBytesStamp(file))
        PlaceCursor(h); // the record's block moved the leaf's bytes
    if (h.cursor.leaf.bytes)
        PrefetchFromCursor(h, delta);
    return copied;
}

int32_t ReadCore(Format1Handle &h, uint8_t *buffer, int32_t size, int32_t mode, int32_t offset, uint32_t address) {
    const int step = mode & 0xFF;
    if (step < 1 || step > 3) {
        DropCursor(h);
        ReadByAddress(h, address, mode);
        return CopyOut(h, buffer, size, mode, offset);
    }
    const int delta = StepDelta(step);
    if (h.file().state & kStateRawRead) {
        DropCursor(h);
        RawWalk(h, delta);
        return CopyOut(h, buffer, size, mode, offset);
    }
    SelectKey(h, h.saved.keyNumber);
    int32_t copied = -1;
    if (CursorStep(h, delta)) {
        copied = ReadResult(h, buffer, size, mode, offset);
        if (copied < 0)
            ReadRecord(h, -static_cast<int64_t>(h.result.recordAddress));
        h.saved = h.result;
        SaveCurrentKey(h);
        if (h.cursor.leaf.bytesStamp != BlockBytesStamp(h.file()))
            PlaceCursor(h); // the record's block moved the leaf's bytes
    } else {
        DropCursor(h);
        const bool fast = h.env->fastRead && !(mode & ORK_READ_UNLOCK_ALL) && FastMove(h, delta);
        if (!fast) {
            if (int moved = Move(h, delta))
                RaiseError(h, moved);
            copied = ReadResult(h, buffer, size, mode, offset);
            if (copied < 0)
                ReadRecord(h, -static_cast<int64_t>(h.result.recordAddress));
        }
        h.saved = h.result;
        SaveCurrentKey(h);
        if (!fast)
            PlaceCursor(h);
    }
    PrefetchNextRecord(h, delta);
    return copied >= 0 ? copied : CopyOut(h, buffer, size, mode, offset);
}

// Selects the key a Seek or KeyAdjust names and checks the key length.
void SelectForKeyBytes(Format1Handle &h, int32_t keyNumber, int32_t length) {
    const Layout &layout = h.layout();
    if (keyNumber > layout.highestKey + 1)
        RaiseError(h, kErrKeyNumber);
    SelectKey(h, keyNumber >= 1 ? keyNumber - 1 : h.saved.keyNumber);
    const int suffix = KeyHasSuffix(layout, h.currentKeyNumber) ? 4 : 0;
    if (length < 0 || h.keyWidth - length - suffix < 0 || (layout.paddedKeys && length >= h.keyWidth))
        RaiseError(h, kErrLength);
}

// The caller's key bytes as a stored key value in the work key buffer.
void StoredFormOf(Format1Handle &h, const uint8_t *key, int32_t length) {
    std::fill(h.workKey.begin(), h.workKey.end(), 0);
    if (length > 0)
        std::memcpy(h.workKey.data() + 1, key, length);
    h.workKey[0] = static_cast<uint8_t>(h.layout().paddedKeys ? h.layout().keys[h.currentKeyNumber].length : length);
    TransformKey(h, h.workKey.data(), KeyForm::Stored);
}

} // namespace

int32_t ReadSlot(Format1Handle &h, void *buffer, int32_t size, int32_t mode, int32_t offset, int32_t address) {
    // A sequential read goes on from the leaf cursor: only the record is forgotten.
    h.lastRecordAddress = 0;
    h.continuationAddress = 0;
    if (mode & ORK_READ_LOCK)
        h.callAskedLocks = true;
    if (offset < 0)
        RaiseError(h, kErrBadRecordOffset);
    auto *bytes = static_cast<uint8_t *>(buffer);
    if (mode >= 1 && mode <= 3 && offset == 0 && bytes && !h.callAskedLocks) {
        const int32_t copied = QuickStep(h, bytes, size, StepDelta(mode));
        if (copied >= 0)
            return copied;
    }
    return RunValidated(h, h.callAskedLocks,
                        [&] { return ReadCore(h, bytes, size, mode, offset, static_cast<uint32_t>(address)); });
}

int32_t SeekSlot(Format1Handle &h, const uint8_t *key, int32_t length, int32_t keyNumber) {
    File &file = h.file();
    ClearLastRecord(h);
    if (keyNumber == ORK_SEEK_RAW) {
        if (!h.layout().blockModel)
            RaiseError(h, kErrKeyNumber);
        file.state |= kStateRawRead;
        h.saved.recordAddress = kFirstBlock;
        std::fill(h.savedKey.begin(), h.savedKey.end(), 0);
        return 0;
    }
    file.state &= ~kStateRawRead;
    SelectForKeyBytes(h, keyNumber, length);
    const int selected = h.currentKeyNumber;
    return RunValidated(h, false, [&] {
        SelectKey(h, selected);
        StoredFormOf(h, key, length);
        const uint8_t *sought = h.workKey.data();
        const int found = KeyHasSuffix(h.layout(), selected) ? SuffixSearch(h, sought) : Search(h, sought, 0);
        h.saved = h.result;
        SaveCurrentKey(h);
        if (found == 0)
            PlaceCursor(h); // a read of the record found, or of its neighbours, starts here
        if (found != 0) {
            // The next sequential read returns the first record after it.
            h.error = kErrInvalidKey;
            std::copy(h.workKey.begin(), h.workKey.end(), h.savedKey.begin());
            return -1;
        }
        return 0;
    });
}

int32_t SetPosSlot(Format1Handle &h, int32_t position) {
    ClearLastRecord(h);
    TakeHeaderLock(h);
    SelectKey(h, h.saved.keyNumber);
    const uint32_t address = static_cast<uint32_t>(position);
    if (h.layout().maxDataLength == 0) {
        h.saved = Position{h.saved.keyNumber, 0, address & 0x7FFFFF00u, static_cast<int>(address & 0xFF)};
        if (!PositionOnLeafEntry(h, h.saved.leaf, h.saved.index))
            RaiseError(h, kErrBadRecordOffset);
        SaveCurrentKey(h);
    } else {
        try {
            ReadRecord(h, address);
        } catch (const RaisedError &raised) {
            return raised.number; // the header lock went with the error
        }
        BuildKeyValue(h, h.saved.keyNumber, h.records[0].data(), h.savedKey.data(), address, false);
        h.saved.recordAddress = address;
        h.saved.leaf = 0;
        h.saved.index = 0;
    }
    ReleaseHeaderLock(h, false);
    return 0;
}

int32_t GetPosSlot(Format1Handle &h) {
    ClearLastRecord(h);
    if (h.layout().maxDataLength == 0)
        return static_cast<int32_t>(h.saved.leaf | static_cast<uint32_t>(h.saved.index));
    return static_cast<int32_t>(h.saved.recordAddress);
}

int32_t GetKeySlot(Format1Handle &h, void *buffer, int32_t size, int32_t keyNumber) {
    const Layout &layout = h.layout();
    if (!buffer || size < 1 || keyNumber < 0 || keyNumber > layout.highestKey)
        RaiseError(h, keyNumber < 0 || keyNumber > layout.highestKey ? kErrKeyNumber : kErrLength);
    SelectKey(h, keyNumber);
    if (size < h.keyWidth - (KeyHasSuffix(layout, keyNumber) ? 4 : 0))
        RaiseError(h, kErrLength);
    std::vector<uint8_t> value(h.savedKey.size(), 0);
    if (keyNumber == h.saved.keyNumber && h.savedKey[0] >= 1 && h.savedKey[0] <= 254) {
        std::copy(h.savedKey.begin(), h.savedKey.end(), value.begin());
    } else {
        FileSection section(h);
        ReadRecord(h, -static_cast<int64_t>(h.saved.recordAddress));
        BuildKeyValue(h, keyNumber, h.records[0].data(), value.data(), h.saved.recordAddress, false);
        ResynchronisePosition(h, keyNumber, value.data());
        SelectKey(h, keyNumber);
        DropCursor(h);
    }
    value[0] = static_cast<uint8_t>(CountedLength(h, value.data()));
    TransformKey(h, value.data(), KeyForm::Caller);
    const int32_t copied = std::min<int32_t>(value[0], size);
    std::memset(buffer, 0, size);
    std::memcpy(buffer, value.data() + 1, copied);
    return copied;
}

int32_t KeyAdjustSlot(Format1Handle &h, uint8_t *key, int32_t length, int32_t keyNumber) {
    ClearLastRecord(h);
    SelectForKeyBytes(h, keyNumber, length);
    StoredFormOf(h, key, length);
    std::memcpy(key, h.workKey.data() + 1, length);
    return 0;
}

bool PositionOnLeafEntry(Format1Handle &h, uint32_t leaf, int index) {
    if (leaf < kFirstBlock)
        return false;
    CacheBuffer &block = ReadBlock(h, leaf, kBlockKeyNode);
    if (index >= block.bytes[kNodeCount] || index >= h.entriesPerNode)
        return false;
    const uint8_t *entry = block.bytes.data() + kNodeHeader + index * h.entryWidth;
    std::memcpy(h.currentKey.data(), entry + kEntryValue, h.keyWidth);
    return true;
}

bool ResynchronisePosition(Format1Handle &h, int key, const uint8_t *value) {
    const Layout &layout = h.layout();
    const uint32_t target = h.saved.recordAddress;
    const Position before = h.saved;
    const std::vector<uint8_t> keyBefore = h.savedKey;
    SelectKey(h, key);
    const bool sequenced = key == 0 && (layout.keys[0].flags & kKeySequence);
    int found = Search(h, value, sequenced ? 1 : 0);
    // Walk forward over equal values until the entry of this very record.
    for (int steps = 0; found == 0 || steps == 0; ++steps) {
        if (h.result.recordAddress == target && std::memcmp(h.currentKey.data() + 1, value + 1, value[0]) == 0) {
            h.saved = h.result;
            SaveCurrentKey(h);
            return true;
        }
        if (steps > 100000 || std::memcmp(h.currentKey.data() + 1, value + 1, value[0]) != 0)
            break;
        h.saved = h.result;
        SaveCurrentKey(h);
        found = Move(h, 1);
    }
    h.saved = before;
    h.savedKey = keyBefore;
    return false;
}

} // namespace orx::f1
