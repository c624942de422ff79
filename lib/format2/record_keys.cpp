/*
 * Builds each key's value from a record image and its sequence number, then inserts, deletes or
 * checks that record's entries in the one key tree, key after key. The tree holds a single
 * selected key, so ValueOf selects the key before building its width, and each tree call is made
 * with that key still selected. Keys are counted from the schema, up to the first with no
 * segments.
 */
#include "record_keys.h"

#include "core/errors.h"

namespace orx::f2 {
namespace {

// An empty value gives an alternate key no entry; key 0 keys every record.
bool HasEntry(int key, const std::vector<uint8_t> &value) { return key == 0 || value[0] != 0; }

// Tree entries receive the record address negated: address 0x105 (block 1, slot 5) is given as
// -261.
int32_t PointerTo(uint32_t address) { return -static_cast<int32_t>(address); }

} // namespace

int RecordKeys::KeyCount() const {
    int count = 0;
    // Counting stops at the first key without segments, so a key after such a gap is never checked
    // or written.
    while (count < keyed::kMaxKeys && schema_.keys[count].segmentCount > 0)
        ++count;
    return count;
}

std::vector<uint8_t> RecordKeys::ValueOf(int key, const KeyedRecord &record) {
    tree_.Select(key);
    std::vector<uint8_t> value(tree_.Shape().keyWidth);
    keyed::BuildKeyValue(schema_, key, record.image, value.data(), record.sequence, record.sequence);
    return value;
}

void RecordKeys::CheckUnique(const KeyedRecord &record, const KeyedRecord *old) {
    for (int key = 0; key < KeyCount(); ++key) {
        if (!keyed::KeyIsUnique(schema_, key))
            continue;
        const std::vector<uint8_t> value = ValueOf(key, record);
        if (!HasEntry(key, value) || (old && ValueOf(key, *old) == value))
            continue;
        tree_.Select(key);
        if (tree_.HoldsVisible(value.data()))
            tree_.Blocks().Raise(kErrDuplicateKey);
    }
}

void RecordKeys::Add(const KeyedRecord &record) {
    for (int key = 0; key < KeyCount(); ++key) {
        const std::vector<uint8_t> value = ValueOf(key, record);
        if (HasEntry(key, value))
            tree_.Insert(value.data(), PointerTo(record.address));
    }
}

void RecordKeys::Replace(const KeyedRecord &old, const KeyedRecord &record) {
    for (int key = 0; key < KeyCount(); ++key) {
        const std::vector<uint8_t> before = ValueOf(key, old);
        const std::vector<uint8_t> after = ValueOf(key, record);
        // An equal value at a new address still goes through delete and insert, so that the entry
        // ends up pointing at the record's new address.
        if (before == after && old.address == record.address)
            continue;
        if (HasEntry(key, before))
            tree_.Delete(before.data());
        if (HasEntry(key, after))
            tree_.Insert(after.data(), PointerTo(record.address));
    }
}

void RecordKeys::Remove(const KeyedRecord &record) {
    for (int key = 0; key < KeyCount(); ++key) {
        const std::vector<uint8_t> value = ValueOf(key, record);
        if (HasEntry(key, value))
            tree_.Delete(value.data());
    }
}

} // namespace orx::f2
