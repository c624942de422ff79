// Restricted reads: field conditions stored on a handle and tested on each
// record a read returns.
#pragma once

#include "core.h"

#include <cstddef>
#include <memory>

namespace orx {

constexpr int32_t kRestrictionSlots = 50;

// Operator bit that compares the field as a number; the low bits give the
// comparison (0 always, 1 =, 2 <>, 3 <=, 4 <, 5 >=, 6 >).
constexpr int32_t kNumericOperator = 0x8000;

// Flags of a restricted read: 0x2 applies the slots, 0x1 overrides that.
constexpr int32_t kApplyRestrictions = 0x2;
constexpr int32_t kIgnoreRestrictions = 0x1;

// Result of a restricted read at the end of its key range or of the file.
constexpr int32_t kEndOfRange = -4;

// Field separator of files whose header names none.
constexpr uint8_t kDefaultSeparator = 0x8A;

// One stored field condition.
struct RestrictionSlot {
    int32_t field = 0;
    int32_t offset = 0;    // within the field
    int32_t maxLength = 0; // of a numeric field's text
    int32_t op = 0;
    int32_t decimals = 0; // implied decimals of a numeric field
    int32_t valueLength = 0;
    // The value's bytes, NUL-terminated; null until the slot is first filled.
    // Kept at its size for the next condition of this slot.
    std::unique_ptr<uint8_t[]> value;
    size_t valueSize = 0;
    double number = 0; // the value of a numeric condition
};

// The fifty restriction slots of a handle.
struct Restrictions {
    RestrictionSlot slots[kRestrictionSlots];
    const Handle *owner = nullptr; // the handle, once a slot has been filled
    bool set = false;              // a condition has been stored
    int32_t highestSlot = -1;      // highest slot number in use; never goes down
};

// What a caller gives for one condition.
struct RestrictionFields {
    int32_t field;
    int32_t offset;
    int32_t maxLength;
    int32_t op;
    int32_t decimals;
    int32_t valueLength;
    const void *value;
};

// The handle's slots, allocated by the first use.
Restrictions &RestrictionsOf(Handle &h);

// Stores a condition in slot 0..49; any other slot number, a negative value
// length or a missing value raises error 7.
void PutRestriction(Handle &h, int32_t slot, const RestrictionFields &fields);

// How a driver's records mark where their fields end.
enum class FieldMarks { Separator, LengthPrefix };

// What a driver tells the generic read beyond its handle facts.
struct RecordTraits {
    FieldMarks marks = FieldMarks::Separator;
    // The current key's length by its key description (its fill after the
    // counted bytes included), asked after each read; null when that is the
    // current key value's length (fact -6).
    size_t (*describedKeyLength)(const Handle &h) = nullptr;
};

// The restricted read that the keyed and indexed drivers share as their
// RestrictedRead slot: reads forward through the handle's own Read slot until
// a record passes the handle's conditions or passes the limit key.
//
// What the driver tells through Facts: the maximum data length (0: the
// records hold only the primary key area), the current key value, the
// length of the primary key area and the field separator (its low byte is
// used; unused with length-prefixed fields).
//
// The limit key is compared with the current key over the limit length;
// past the key's described length the key counts as zeros. An accepted
// record hands out the described length and that many bytes of the current
// key. The key buffer, when given, must hold the limit key length plus one
// bytes and the current key. Returns the read's result, -4 at the end of the
// range or of the file, -1 on a failed read or a record without the field a
// condition names.
int32_t GenericRestrictedRead(Handle &h, const RestrictedReadArgs &args, const RecordTraits &traits = {});

} // namespace orx
