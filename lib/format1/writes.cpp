// Write and Remove: a record and every key entry it needs, under the header
// lock, with the duplicate checks done before anything is written.
#include "format1.h"

#include "core/errors.h"
#include "core/locks.h"
#include "reads.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace orx::f1 {
namespace {

constexpr int32_t kModeNew = ORK_WRITE_INSERT;
constexpr int32_t kModeReplace = ORK_WRITE_UPDATE;
constexpr int32_t kModeKeepPosition = ORK_WRITE_KEEP_POSITION;
constexpr int32_t kModeKeepLocked = ORK_WRITE_KEEP_LOCKED;

// The first part of a record as an image, for building its key values.
std::vector<uint8_t> FirstPartImage(const Format1Handle &h, const RecordImage &record) {
    const Layout &layout = h.layout();
    std::vector<uint8_t> image(layout.recordBufferLength, 0);
    const size_t length = std::min<size_t>(record.data.size(), static_cast<size_t>(layout.maxDataLength));
    std::copy(record.area.begin(), record.area.end(), image.begin());
    Put16(image.data() + record.area.size(), static_cast<uint16_t>(length));
    std::copy(record.data.begin(), record.data.begin() + length, image.begin() + record.area.size() + 2);
    return image;
}

// The record at an address as an image of all its parts.
RecordImage LoadRecord(Format1Handle &h, uint32_t address) {
    const Layout &layout = h.layout();
    ReadRecord(h, address);
    const uint8_t *image = h.records[0].data();
    RecordImage record;
    record.area.assign(image, image + 1 + layout.primaryKeyLength);
    record.data.assign(image + 3 + layout.primaryKeyLength, image + 3 + layout.primaryKeyLength + h.recordDataLength);
    ReadContinuation(h, record.data);
    return record;
}

std::vector<uint8_t> KeyValue(Format1Handle &h, int key, const std::vector<uint8_t> &image, uint32_t address,
                              bool withSequence) {
    std::vector<uint8_t> value(h.layout().keyBufferLength, 0);
    BuildKeyValue(h, key, image.data(), value.data(), address, withSequence);
    return value;
}

bool SameValue(const Format1Handle &h, int key, const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) {
    const size_t width = static_cast<size_t>(h.layout().keys[key].length) + 1;
    return std::equal(a.begin(), a.begin() + width, b.begin());
}

void InsertValue(Format1Handle &h, int key, const std::vector<uint8_t> &value, uint32_t address) {
    SelectKey(h, key);
    Search(h, value.data(), kSearchToInsert);
    InsertEntry(h, value.data(), -static_cast<int32_t>(address));
}

void DeleteValue(Format1Handle &h, int key, const std::vector<uint8_t> &value) {
    SelectKey(h, key);
    if (Search(h, value.data(), 0) == 0)
        DeleteEntry(h);
}

// Unique alternate keys refuse a value another record has (error 26),
// before anything changes. In a file that keeps no data every record has
// address 0, so the address suffix cannot keep equal values apart there:
// every alternate key refuses them, or its leaves would hold equal entries.
void CheckUniqueAlternates(Format1Handle &h, const std::vector<uint8_t> &newImage,
                           const std::vector<uint8_t> *oldImage, uint32_t oldAddress) {
    const Layout &layout = h.layout();
    for (int k = 1; k <= layout.highestKey; ++k) {
        if (!(layout.keys[k].flags & kKeyUnique) && layout.maxDataLength != 0)
            continue;
        std::vector<uint8_t> value = KeyValue(h, k, newImage, 0, false);
        if (value[0] == 0)
            continue;
        if (oldImage && SameValue(h, k, value, KeyValue(h, k, *oldImage, 0, false)))
            continue;
        value[0] = static_cast<uint8_t>(value[0] - 4); // without the address suffix
        SelectKey(h, k);
        if (SuffixSearch(h, value.data()) == 0 && (!oldImage || h.result.recordAddress != oldAddress))
            RaiseError(h, kErrDuplicateKey);
    }
}

void FinishChange(Format1Handle &h, int32_t mode, uint32_t address) {
    File &file = h.file();
    if (h.env->transactionOpen || (mode & kModeKeepLocked)) {
        if (file.lockInHand.length != 0 && file.lockInHand.offset == address)
            KeepRecordLock(h);
    } else {
        ReleaseRecordLock(h);
    }
    if (h.env->transactionOpen)
        file.state |= kStateHeldByTransaction;
    ReleaseHeaderLock(h, false);
}

} // namespace

int32_t WriteSlot(Format1Handle &h, const uint8_t *data, int32_t length, const uint8_t *key, int32_t keyLength,
                  int32_t mode, int32_t offset) {
    File &file = h.file();
    const Layout &layout = file.layout;
    ClearLastRecord(h);
    h.callAskedLocks = true;
    if (length < 0 || length > MostRecordData(layout))
        RaiseError(h, kErrRecordSize);
    if (keyLength > layout.primaryKeyLength || keyLength < -1)
        RaiseError(h, kErrKeySize);
    if (offset < 0 || int64_t(offset) + length > INT32_MAX)
        RaiseError(h, kErrBadRecordOffset);
    TakeHeaderLock(h);
    SelectKey(h, 0);

    const bool sequenced = layout.keys[0].flags & kKeySequence;
    const bool rewriteCurrent = keyLength == -1 || (sequenced && (mode & kModeReplace));
    RecordImage record;
    RecordImage old;
    uint32_t oldAddress = 0;
    if (rewriteCurrent) {
        if (!(mode & kModeReplace) || h.saved.recordAddress == 0)
            RaiseError(h, kErrInvalidKey);
        oldAddress = h.saved.recordAddress;
        old = LoadRecord(h, oldAddress);
        record.area = old.area;
        // The position may stand on another key, or where a seek found no
        // equal key: the record's own key 0 entry, suffix and all, is found
        // from its key bytes, so that the entry kept or replaced is its own.
        if (sequenced && !ResynchronisePosition(h, 0, KeyValue(h, 0, FirstPartImage(h, old), 0, false).data()))
            RaiseError(h, kErrInvalidKey);
    } else {
        record.area.assign(1 + layout.primaryKeyLength, 0);
        record.area[0] = static_cast<uint8_t>(keyLength);
        if (keyLength > 0)
            std::memcpy(record.area.data() + 1, key, keyLength);
    }
    if (offset != 0) {
        // New bytes over the old data, counted from the primary key area.
        if (offset < layout.primaryKeyLength || layout.maxDataLength == 0 || !(mode & kModeReplace) ||
            (!rewriteCurrent && layout.primaryKeyLength == 0))
            RaiseError(h, kErrBadRecordOffset);
        if (int64_t(offset) - layout.primaryKeyLength + length > MostRecordData(layout))
            RaiseError(h, kErrRecordSize);
        mode &= ~kModeNew;
    }

    bool countOn = true;
    if (offset == 0) {
        record.data.assign(data, data + length);
        countOn = NumberNewRecord(h, record, (mode & kModeReplace) != 0);
    }
    const std::vector<uint8_t> probe = FirstPartImage(h, record);
    SelectKey(h, 0);
    std::vector<uint8_t> primary = KeyValue(h, 0, probe, 0, (mode & kModeNew) != 0);
    const std::vector<uint8_t> currentEntry = h.savedKey; // the entry of the current record
    const bool keepsEntry = rewriteCurrent && sequenced;
    const bool exists = rewriteCurrent || Search(h, primary.data(), 0) == 0;
    if (exists && !rewriteCurrent) {
        oldAddress = h.result.recordAddress;
        if (mode & kModeReplace)
            old = layout.maxDataLength ? LoadRecord(h, oldAddress) : RecordImage{record.area, {}};
    }
    if (offset != 0) {
        if (!exists)
            RaiseError(h, kErrInvalidKey);
        record.data = old.data;
        const size_t from = static_cast<size_t>(offset - layout.primaryKeyLength);
        if (record.data.size() < from + length)
            record.data.resize(from + length, 0);
        std::copy(data, data + length, record.data.begin() + from);
    }

    if (exists && !(mode & kModeReplace))
        RaiseError(h, kErrDuplicateKey);
    if (!exists && !(mode & kModeNew))
        RaiseError(h, kErrInvalidKey);
    const std::vector<uint8_t> newImage = FirstPartImage(h, record);
    const std::vector<uint8_t> oldImage = exists ? FirstPartImage(h, old) : std::vector<uint8_t>();
    CheckUniqueAlternates(h, newImage, exists ? &oldImage : nullptr, oldAddress);
    // The current record rewritten may change the key 0 value built from its
    // data to one another record has; without a sequence suffix to keep them
    // apart the leaf would hold two equal entries, so it is refused.
    if (rewriteCurrent && !sequenced) {
        const std::vector<uint8_t> changed = KeyValue(h, 0, newImage, 0, false);
        SelectKey(h, 0);
        if (!SameValue(h, 0, changed, KeyValue(h, 0, oldImage, 0, false)) && Search(h, changed.data(), 0) == 0)
            RaiseError(h, kErrDuplicateKey);
    }
    // The current record rewritten keeps its key 0 entry, sequence suffix and
    // all, while its key bytes stay; changed ones take the next number.
    bool renumbered = false;
    if (keepsEntry && sequenced) {
        renumbered = !SameValue(h, 0, KeyValue(h, 0, newImage, 0, false), KeyValue(h, 0, oldImage, 0, false));
        primary = renumbered ? KeyValue(h, 0, newImage, 0, true) : currentEntry;
    }
    if (layout.maxDataLength)
        CheckRecordFits(h, record);

    // The record itself.
    ReReadHeader(h);
    uint32_t address;
    bool isNew = !exists;
    if (exists && (layout.options2 & kOpt2ReadsLock) && layout.maxDataLength) {
        DeleteRecord(h, oldAddress);
        isNew = true;
    }
    if (isNew) {
        if (!exists && file.recordLimit && file.recordCount >= file.recordLimit)
            RaiseError(h, kErrFileFull);
        // A record made inside a transaction is in no key on disk until the
        // commit, and the transaction holds the header lock, so no other
        // process can reach it: an operating-system lock on it would only
        // lengthen the kernel's lock list (one entry per record) until commit.
        const bool lock = !h.env->transactionOpen || (mode & kModeKeepLocked);
        address = layout.maxDataLength ? InsertRecord(h, record, true, lock) : (++file.recordCount, 0u);
    } else {
        address = layout.maxDataLength ? RewriteRecord(h, oldAddress, record) : oldAddress;
    }

    if (!(mode & kModeKeepPosition)) {
        h.saved = Position{0, address, 0, 0};
        std::fill(h.savedKey.begin(), h.savedKey.end(), 0);
        std::copy(primary.begin(), primary.begin() + layout.keys[0].length + 1, h.savedKey.begin());
    }

    // The key entries.
    for (int k = 0; k <= layout.highestKey; ++k) {
        std::vector<uint8_t> value =
            k == 0 && keepsEntry && sequenced ? primary : KeyValue(h, k, newImage, address, k == 0 && (mode & kModeNew));
        if (!exists) {
            if (k == 0 || value[0] != 0)
                InsertValue(h, k, value, address);
            continue;
        }
        std::vector<uint8_t> before = KeyValue(h, k, oldImage, oldAddress, false);
        if (k == 0) {
            if (keepsEntry)
                before = currentEntry;
            if (address == oldAddress && SameValue(h, 0, before, value))
                continue;
            DeleteValue(h, 0, before);
            InsertValue(h, 0, value, address);
            continue;
        }
        if (SameValue(h, k, before, value))
            continue;
        if (before[0] != 0)
            DeleteValue(h, k, before);
        if (value[0] != 0)
            InsertValue(h, k, value, address);
    }
    if (!exists || renumbered) {
        file.state |= kStateHeaderDirty;
        if (countOn || renumbered)
            ++file.sequenceCounter;
    }
    FinishChange(h, mode, address);
    return 0;
}

int32_t RemoveSlot(Format1Handle &h, const uint8_t *key, int32_t keyLength, int32_t sequence) {
    File &file = h.file();
    const Layout &layout = file.layout;
    ClearLastRecord(h);
    h.callAskedLocks = true;
    TakeHeaderLock(h);
    SelectKey(h, 0);
    std::vector<uint8_t> value(layout.keyBufferLength, 0);
    if (!key) {
        if (h.saved.recordAddress == 0 && layout.maxDataLength)
            RaiseError(h, kErrLength);
        if (h.saved.keyNumber == 0 && h.savedKey[0] != 0xFF && h.savedKey[0] != 0) {
            value = h.savedKey;
        } else {
            ReadRecord(h, -static_cast<int64_t>(h.saved.recordAddress));
            BuildKeyValue(h, 0, h.records[0].data(), value.data(), h.saved.recordAddress, false);
        }
    } else {
        const int suffix = KeyHasSuffix(layout, 0) ? 4 : 0;
        if (keyLength < 0 || h.keyWidth - keyLength - suffix < 0)
            RaiseError(h, kErrLength);
        std::memcpy(value.data() + 1, key, keyLength);
        value[0] = static_cast<uint8_t>(layout.paddedKeys ? layout.keys[0].length : keyLength);
        TransformKey(h, value.data(), KeyForm::Stored);
        if (sequence > 0 && suffix) {
            Put32(value.data() + 1 + layout.keys[0].length - 4, static_cast<uint32_t>(sequence));
            value[0] = static_cast<uint8_t>(value[0] + 4);
        }
    }
    SelectKey(h, 0);
    if (int found = Search(h, value.data(), 0))
        RaiseError(h, found);
    const uint32_t address = h.result.recordAddress;
    h.saved.recordAddress = 0;
    h.saved.leaf = 0;
    h.saved.index = 0;
    if (key) {
        h.saved.keyNumber = 0;
        std::copy(h.currentKey.begin(), h.currentKey.end(), h.savedKey.begin());
    }
    ReadRecord(h, address);
    const std::vector<uint8_t> image(h.records[0]);
    DeleteEntry(h);
    for (int k = 1; k <= layout.highestKey; ++k) {
        std::vector<uint8_t> alternate(layout.keyBufferLength, 0);
        BuildKeyValue(h, k, image.data(), alternate.data(), address, false);
        if (alternate[0] != 0)
            DeleteValue(h, k, alternate);
    }
    if (layout.maxDataLength)
        DeleteRecord(h, address);
    else if (file.recordCount > 0)
        --file.recordCount;
    file.state |= kStateHeaderDirty;
    FinishChange(h, 0, address);
    return 0;
}

} // namespace orx::f1
