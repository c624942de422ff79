// What the key trees and the record storage ask of a format-2 handle: the
// key root table, record locks and the record count, all in the file's
// header tables, and the record image that key building reads.
#include "format2.h"

#include "core/errors.h"
#include "core/locks.h"

#include <algorithm>

namespace orx::f2 {
namespace {

// A 64-bit header counter (high word, then low word) moved with carry.
void AddToCounter(uint8_t *counter, int64_t delta) {
    const uint64_t value = (uint64_t(keyed::Get32(counter)) << 32 | keyed::Get32(counter + 4)) + uint64_t(delta);
    keyed::Put32(counter, static_cast<uint32_t>(value >> 32));
    keyed::Put32(counter + 4, static_cast<uint32_t>(value));
}

} // namespace

uint32_t Format2Handle::Root(int key) {
    // Without their descriptions the keys cannot be searched or kept.
    if (key < 0 || key >= layout().keyCount || !layout().keysLoaded)
        RaiseError(*this, kErrKeyNumber);
    // Key 0's root is the last entry of the table.
    return keyed::Get32(file().Roots() + 4 * (layout().keyCount - 1 - key));
}

void Format2Handle::SetRoot(int key, uint32_t node) {
    if (key < 0 || key >= layout().keyCount || !layout().keysLoaded)
        RaiseError(*this, kErrKeyNumber);
    keyed::Put32(file().Roots() + 4 * (layout().keyCount - 1 - key), node);
    file().state |= kStateHeaderDirty;
    ++file().contentGeneration;
}

void Format2Handle::LockRecordOrRaise(uint32_t address) { orx::LockRecordOrRaise(*this, address); }

void Format2Handle::LockNewRecord(uint32_t address) {
    // A record made inside a transaction is in no key on disk until the
    // commit, and the transaction holds the header lock, so no other process
    // can reach it: a lock on it, kept until the transaction ends, would only
    // lengthen the kept list and the system's lock list by one a record.
    if (env->transactionOpen)
        return;
    // Another handle holding the new address's lock is no conflict: the
    // record did not exist before.
    LockRecord(*this, address, 1);
}

void Format2Handle::CountRecords(int delta) {
    AddToCounter(file().Extension() + 8, delta);
    file().state |= kStateHeaderDirty;
}

void RaiseChangeCounter(File &file) {
    AddToCounter(file.Extension(), 1);
    file.state |= kStateHeaderDirty;
}

void NextSequence(File &file) {
    const uint64_t value = (uint64_t(file.sequence[0]) << 32 | file.sequence[1]) + 1;
    file.sequence[0] = static_cast<uint32_t>(value >> 32);
    file.sequence[1] = static_cast<uint32_t>(value);
    file.state |= kStateHeaderDirty;
}

std::vector<uint8_t> ImageOf(const Format2Handle &h, const Record &record) {
    const Layout &layout = h.layout();
    const size_t area = 1 + static_cast<size_t>(layout.primaryKeyLength);
    const size_t data = std::min<size_t>(record.data.size(), static_cast<size_t>(layout.maxDataLength));
    std::vector<uint8_t> image(area + 2 + data, 0);
    std::copy_n(record.area.begin(), std::min(area, record.area.size()), image.begin());
    keyed::Put16(image.data() + area, static_cast<uint16_t>(data));
    std::copy_n(record.data.begin(), data, image.begin() + static_cast<std::ptrdiff_t>(area + 2));
    return image;
}

void BuildValue(Format2Handle &h, int key, const Record &record, uint8_t *out) {
    const std::vector<uint8_t> image = ImageOf(h, record);
    keyed::BuildKeyValue(h.layout(), key, image.data(), out, record.sequence, record.sequence);
}

} // namespace orx::f2
