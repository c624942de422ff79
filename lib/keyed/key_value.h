// Key values: one length byte, then the key bytes in stored form. They are
// built from a record image (one byte primary key length, the primary key
// area, a 16-bit data length, the data) by the key's segments, and turned
// between the form callers give and the stored form.
#pragma once

#include "key_schema.h"

#include <cstdint>
#include <optional>

namespace orx::keyed {

// Builds key `key`'s value of a record image into out (the key's length + 1
// bytes). A key whose stored values carry a suffix ends with a 4-byte one:
// key 0 with the sequence flag takes `sequence` when one is given (keying a
// new record), an alternate key takes `suffix` (format 1: the record
// address). A record that has no entry in the key gets the empty value.
void BuildKeyValue(const KeySchema &schema, int key, const uint8_t *record, uint8_t *out, uint32_t suffix,
                   std::optional<uint32_t> sequence);

// Turns a key value of key `key` between the caller's form and the stored
// form, in place, over its counted bytes.
enum class KeyForm { Stored, Caller };
void TransformKey(const KeySchema &schema, int key, uint8_t *value, KeyForm to);
// Whether TransformKey leaves every value of the key as it is (no segment
// folds, reverses, complements or changes a sign or zeros): a caller that
// asks often can skip it.
bool FormsAlike(const KeySchema &schema, int key);

} // namespace orx::keyed
