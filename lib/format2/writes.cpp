// The writing slots of the format-2 driver: Write (insert, update, write,
// at an offset) and Remove. Every check that can refuse the call, the
// uniqueness of every key included, runs before anything changes; the
// changes then wait in the cache and reach the file only with the commit
// at the end of the call (or of the transaction).
#include "format2.h"

#include "record_keys.h"

#include "core/errors.h"
#include "core/locks.h"

#include <algorithm>
#include <cstring>

namespace orx::f2 {
namespace {

constexpr int32_t kModeCreate = 0x01, kModeReplace = 0x02, kModeKeepPosition = 0x04, kModeKeepLock = 0x1000;

int KeyWidthOf(const Format2Handle &h, int key) {
    return keyed::TreeShape::ForKey(h.layout().keys[key].length, h.layout().blockSize).keyWidth;
}

bool KeyedBySequence(const Layout &layout) { return layout.keys[0].flags & keyed::kKeySequence; }

uint32_t NextSequenceNumber(const File &file) { return file.sequence[1] + 1; }

void ReadRecordOrRaise(Format2Handle &h, uint32_t address, Record &record) {
    if (const int32_t result = h.storage->Read(address, true, record))
        RaiseError(h, result);
}

KeyedRecord Keyed(const std::vector<uint8_t> &image, const Record &record, uint32_t address) {
    return KeyedRecord{image.data(), record.sequence, address};
}

// Ends a changing call: its record lock kept or given up, the header lock
// given up with a commit, or kept by the transaction.
void FinishChange(Format2Handle &h, uint32_t address, bool keepLock) {
    File &file = h.file();
    RaiseChangeCounter(file);
    const bool inTransaction = h.env->transactionOpen != 0;
    if (inTransaction || keepLock)
        KeepRecordLock(h);
    else
        ReleaseKeptLocks(h, address);
    if (inTransaction)
        file.state |= kStateHeldByTransaction;
    ReleaseHeaderLock(h, true, true);
}

} // namespace

int32_t WriteSlot(Format2Handle &h, const uint8_t *data, int32_t length, const uint8_t *key, int32_t keyLength,
                  int32_t mode, int32_t offset) {
    File &file = h.file();
    const Layout &layout = file.layout;
    if (!h.openedForWriting)
        RaiseError(h, kErrReadOnlyFile);
    if (h.mode & kModeReadOnly)
        RaiseError(h, kErrWriteFailed);
    if (length < 0)
        RaiseError(h, kErrRecordSize);
    if (keyLength > layout.primaryKeyLength || keyLength < -1)
        RaiseError(h, kErrKeySize);
    if (offset < 0)
        RaiseError(h, kErrBadRecordOffset);
    if (length > 0 && !data)
        RaiseError(h, kErrRecordSize);
    h.callAskedLocks = true;
    TakeHeaderLock(h);
    h.tree->Select(0);

    // Which record: the current one, or the one the key names.
    Record old;
    uint32_t oldAddress = 0;
    const bool current = keyLength == -1 || (KeyedBySequence(layout) && (mode & kModeReplace));
    Record record;
    record.area.assign(1 + static_cast<size_t>(layout.primaryKeyLength), 0);
    if (current) {
        if (h.current.record == 0 || !(mode & kModeReplace))
            RaiseError(h, kErrInvalidKey);
        mode &= ~kModeCreate;
        oldAddress = h.current.record;
        ReadRecordOrRaise(h, oldAddress, old);
        record.area = old.area;
        record.area[0] &= 0x7F;
    } else {
        record.area[0] = static_cast<uint8_t>(keyLength);
        if (keyLength > 0)
            std::memcpy(record.area.data() + 1, key, static_cast<size_t>(keyLength));
    }
    if (offset != 0) {
        if (offset < layout.primaryKeyLength || layout.maxDataLength == 0 || !(mode & kModeReplace))
            RaiseError(h, kErrBadRecordOffset);
        mode &= ~kModeCreate;
    }
    if (length > 0)
        record.data.assign(data, data + length);
    // A new record takes the next sequence number; a replaced one keeps its
    // own, so that its entries in the other keys stay where they are.
    record.sequence = NextSequenceNumber(file);

    // Empty numbered fields take the next sequence number, before the
    // primary value is searched: the key area may hold one.
    bool countOn = true;
    if (offset == 0 && layout.numericSegment >= 0) {
        keyed::NumberingRules rules;
        rules.numericSegment = layout.numericSegment;
        rules.mayReplace = (mode & kModeReplace) != 0;
        rules.shortFieldRefused = true;
        rules.overflowRefused = true;
        const keyed::Numbering numbering = keyed::NumberNewRecord(layout, rules, record.area, record.data, file.sequence[1]);
        if (numbering.error)
            RaiseError(h, numbering.error);
        countOn = numbering.countOn;
        file.state |= kStateHeaderDirty;
    }

    // Find the record by its primary value.
    std::vector<uint8_t> value(KeyWidthOf(h, 0), 0);
    BuildValue(h, 0, current ? old : record, value.data());
    const bool found = current ? true : h.tree->Search(value.data());
    if (found && !current) {
        if (!(mode & kModeReplace))
            RaiseError(h, kErrDuplicateKey);
        oldAddress = h.tree->Found().record;
        ReadRecordOrRaise(h, oldAddress, old);
    } else if (!found && !(mode & kModeCreate)) {
        RaiseError(h, kErrInvalidKey);
    }
    const bool replacing = oldAddress != 0 || (found && layout.maxDataLength == 0);
    if (replacing) {
        record.sequence = old.sequence;
        if (offset != 0) {
            // Bytes written into the stored data from the offset on.
            const size_t at = static_cast<size_t>(offset - layout.primaryKeyLength);
            std::vector<uint8_t> merged = old.data;
            if (merged.size() < at + record.data.size())
                merged.resize(at + record.data.size());
            std::copy(record.data.begin(), record.data.end(), merged.begin() + static_cast<std::ptrdiff_t>(at));
            record.data = std::move(merged);
        }
    } else if (layout.maxDataLength == 0 && offset != 0) {
        RaiseError(h, kErrBadRecordOffset);
    }
    h.storage->CheckFits(record);

    // Every key's uniqueness before anything changes.
    RecordKeys keys(*h.tree, layout);
    const std::vector<uint8_t> image = ImageOf(h, record);
    const std::vector<uint8_t> oldImage = replacing ? ImageOf(h, old) : std::vector<uint8_t>{};
    const KeyedRecord before = Keyed(oldImage, old, oldAddress);
    keys.CheckUnique(Keyed(image, record, 0), replacing ? &before : nullptr);

    uint32_t address;
    if (replacing) {
        address = h.storage->Replace(oldAddress, record);
        keys.Replace(before, Keyed(image, record, address));
    } else {
        if (file.recordLimit != 0 && file.RecordCountLow() >= file.recordLimit)
            RaiseError(h, kErrFileFull);
        address = h.storage->Store(record, true);
        keys.Add(Keyed(image, record, address));
        if (countOn)
            NextSequence(file);
    }
    if (!(mode & kModeKeepPosition)) {
        h.current = KeyPosition::BeforeFirst(0, KeyWidthOf(h, 0));
        BuildValue(h, 0, record, h.current.value.data());
        h.current.record = address;
        h.record = record;
    }
    FinishChange(h, address, mode & kModeKeepLock);
    return 0;
}

int32_t RemoveSlot(Format2Handle &h, const uint8_t *key, int32_t keyLength) {
    File &file = h.file();
    const Layout &layout = file.layout;
    if (h.mode & kModeReadOnly)
        RaiseError(h, kErrWriteFailed);
    h.callAskedLocks = true;
    TakeHeaderLock(h);
    h.tree->Select(0);
    std::vector<uint8_t> value(KeyWidthOf(h, 0) + 1, 0);
    if (!key) {
        if (h.current.record == 0 && layout.maxDataLength != 0)
            RaiseError(h, kErrLength);
        if (layout.maxDataLength == 0) {
            if (h.current.key != 0 || h.current.value[0] == 0 || h.current.value[0] == keyed::kEndMarker)
                RaiseError(h, kErrLength);
            std::copy(h.current.value.begin(), h.current.value.end(), value.begin());
        } else {
            // The exact entry: the record's value with its own suffix.
            Record record;
            ReadRecordOrRaise(h, h.current.record, record);
            BuildValue(h, 0, record, value.data());
        }
    } else {
        h.tree->CallerValue(key, keyLength, value.data());
    }
    if (!h.tree->Search(value.data()))
        RaiseError(h, kErrInvalidKey);
    const KeyPosition found = h.tree->Found();
    Record record;
    if (layout.maxDataLength != 0)
        ReadRecordOrRaise(h, found.record, record);
    else
        record.area.assign(1 + static_cast<size_t>(layout.primaryKeyLength), 0);

    RecordKeys keys(*h.tree, layout);
    const std::vector<uint8_t> image = ImageOf(h, record);
    if (layout.maxDataLength != 0) {
        keys.Remove(Keyed(image, record, found.record));
        h.storage->Delete(found.record);
    } else {
        // A file of keys only holds its records as key 0's entries.
        h.tree->Select(0);
        h.tree->Delete(found.value.data());
        h.CountRecords(-1);
    }
    h.current.record = 0;
    h.current.node = 0;
    h.current.index = 0;
    if (key) {
        h.current.key = 0;
        h.current.value = found.value;
    }
    FinishChange(h, found.record, false);
    return 0;
}

} // namespace orx::f2
