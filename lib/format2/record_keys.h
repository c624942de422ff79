// The key entries of one record: which keys a new, replaced or removed
// record changes, and the uniqueness check that runs before anything is
// stored. A record is given as its image (key byte, primary key area, data
// length, data) with its sequence number, the suffix of its alternate keys
// and of key 0 when that key carries one.
#pragma once

#include "key_tree.h"

#include <cstdint>

namespace orx::f2 {

// A record as its keys see it.
struct KeyedRecord {
    const uint8_t *image = nullptr;
    uint32_t sequence = 0;
    uint32_t address = 0;
};

class RecordKeys {
  public:
    RecordKeys(KeyTree &tree, const keyed::KeySchema &schema) : tree_(tree), schema_(schema) {}

    // Error 26 when a key that holds each visible value once already holds
    // one of the record's values. For a replaced record (old not null) a key
    // whose value does not change is not asked.
    void CheckUnique(const KeyedRecord &record, const KeyedRecord *old);

    // Entries for a new record in every key; an alternate key whose value is
    // empty leaves the record out.
    void Add(const KeyedRecord &record);
    // Moves the entries of a replaced record where its values or its
    // address changed.
    void Replace(const KeyedRecord &old, const KeyedRecord &record);
    // Deletes the record's entries.
    void Remove(const KeyedRecord &record);

  private:
    int KeyCount() const;
    std::vector<uint8_t> ValueOf(int key, const KeyedRecord &record);

    KeyTree &tree_;
    const keyed::KeySchema &schema_;
};

} // namespace orx::f2
