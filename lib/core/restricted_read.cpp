// The generic restricted read: read forward through the handle's own Read
// slot and test each record against the handle's restriction slots.
#include "entry_frame.h"
#include "errors.h"
#include "number_parser.h"
#include "restrict.h"

#include "keyed/keyed.h"

#include <orxio/orxio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace orx {
namespace {

// Numbers closer than this compare equal.
constexpr double kNumericTolerance = 1e-14;

// How a file lays its records out in the caller's buffer.
struct RecordShape {
    size_t keyAreaLength;
    bool keepsData;
    FieldMarks marks;
    uint8_t separator; // with FieldMarks::Separator
};

// The record as the last read left it: only its first length bytes are
// looked at, never more than the read returned or the buffer holds.
struct RecordBytes {
    const uint8_t *bytes;
    size_t length;
};

struct CurrentKey {
    const uint8_t *bytes;
    size_t length;
};

// The current key with its length by its description: the fill bytes after
// its counted length belong to it and take part in every comparison.
CurrentKey CurrentKeyOf(const Handle &h, const RecordTraits &traits) {
    const HandleFacts facts = h.driver->Facts(h);
    const uint8_t *bytes = facts.currentKey;
    intptr_t length = traits.describedKeyLength ? static_cast<intptr_t>(traits.describedKeyLength(h))
                                                : facts.currentKeyLength;
    if (!bytes || length < 0)
        return {nullptr, 0};
    return {bytes, static_cast<size_t>(length)};
}

// Whether the current key sorts above the limit key over the limit length.
// Past its own length the current key counts as zeros, which never sort
// above the limit.
bool BeyondLimit(const CurrentKey &key, const uint8_t *limit, size_t limitLength) {
    size_t compared = std::min(key.length, limitLength);
    return compared > 0 && std::memcmp(key.bytes, limit, compared) > 0;
}

// Where a field lies in the record. Separated fields run to the next
// separator, found when a condition needs it; a length-prefixed field ends
// where its prefix says, or with the record.
struct FieldPlace {
    size_t start;
    std::optional<size_t> end;
};

// Field k of length-prefixed data starts after its own prefix, behind the
// first k - 1 fields; nothing when a prefix lies beyond the record.
std::optional<FieldPlace> PrefixedField(const RecordBytes &record, size_t position, int32_t field) {
    const auto span = keyed::FindPrefixedField(record.bytes + position, record.length - position, field, false);
    if (!span)
        return std::nullopt;
    return FieldPlace{position + span->start, position + span->start + span->length};
}

// Where a field starts, or nothing when the record does not have it.
// Field 0 is the primary key area; field 1 follows it (or starts the record
// when the file keeps no data); field k starts after the (k - 1)-th separator
// counted from the start of field 1, or after k prefixes.
std::optional<FieldPlace> FindField(const RecordBytes &record, const RecordShape &shape, int32_t field) {
    if (field < 0)
        return std::nullopt;
    const bool prefixed = shape.marks == FieldMarks::LengthPrefix;
    if (field == 0) // with prefixes, no separator ends it early
        return FieldPlace{0, prefixed ? std::optional<size_t>(record.length) : std::nullopt};
    size_t position = shape.keepsData ? std::min(shape.keyAreaLength, record.length) : 0;
    if (prefixed)
        return PrefixedField(record, position, field);
    for (int32_t separators = field - 1; separators > 0; --separators) {
        if (position >= record.length)
            return std::nullopt;
        const void *found = std::memchr(record.bytes + position, shape.separator, record.length - position);
        if (!found)
            return std::nullopt;
        position = static_cast<size_t>(static_cast<const uint8_t *>(found) - record.bytes) + 1;
    }
    return FieldPlace{position, std::nullopt};
}

int Sign(int value) { return (value > 0) - (value < 0); }

// The field (from position on) against the slot's value: below 0, 0 or above
// 0; nothing when a numeric field is not a number.
std::optional<int> CompareField(const RestrictionSlot &slot, const RecordBytes &record, const RecordShape &shape,
                                const FieldPlace &place) {
    // An offset that leads outside the record leaves an empty field.
    int64_t at = static_cast<int64_t>(place.start) + slot.offset;
    size_t position = (at < 0 || at > static_cast<int64_t>(record.length)) ? record.length : static_cast<size_t>(at);
    const uint8_t *field = record.bytes + position;
    size_t available = record.length - position;

    if (slot.op & kNumericOperator) {
        size_t limit = std::min(available, static_cast<size_t>(std::max(slot.maxLength, 0)));
        size_t length = limit;
        if (place.end) {
            length = position < *place.end ? std::min(limit, *place.end - position) : 0;
        } else if (const void *separator = limit ? std::memchr(field, shape.separator, limit) : nullptr) {
            length = static_cast<size_t>(static_cast<const uint8_t *>(separator) - field);
        }
        std::optional<double> number = ParseNumber(reinterpret_cast<const char *>(field), length);
        if (!number)
            return std::nullopt;
        double value = ScaleByDecimals(*number, slot.decimals);
        if (std::isnan(value))
            return std::nullopt;
        double difference = value - slot.number;
        if (std::isnan(difference) || std::fabs(difference) <= kNumericTolerance)
            return 0; // NaN here: two infinities of one sign
        return difference < 0 ? -1 : 1;
    }

    size_t wanted = static_cast<size_t>(slot.valueLength);
    size_t common = std::min(wanted, available);
    int order = common ? Sign(std::memcmp(field, slot.value.get(), common)) : 0;
    // A field that ends before the value does sorts below it.
    if (order == 0 && available < wanted)
        order = -1;
    return order;
}

bool Passes(Handle &h, int32_t op, int order) {
    switch (op & ~kNumericOperator) {
    case 0:
        return true;
    case 1:
        return order == 0;
    case 2:
        return order != 0;
    case 3:
        return order <= 0;
    case 4:
        return order < 0;
    case 5:
        return order >= 0;
    case 6:
        return order > 0;
    default:
        RaiseError(h, kErrUnknownOperator);
    }
}

enum class Verdict { Accept, Reject, EndOfRange, MissingField };

Verdict Judge(Handle &h, const RestrictedReadArgs &args, size_t limitLength, const RecordBytes &record,
              const RecordShape &shape, const RecordTraits &traits) {
    const Restrictions *restrictions = h.restrictions.get();
    if (!(args.flags & kApplyRestrictions) || (args.flags & kIgnoreRestrictions) || !restrictions ||
        restrictions->owner != &h)
        return Verdict::Accept;
    if (BeyondLimit(CurrentKeyOf(h, traits), static_cast<const uint8_t *>(args.limitKey), limitLength))
        return Verdict::EndOfRange;
    if (restrictions->highestSlot < 0)
        return Verdict::Reject;
    int32_t last = std::min(restrictions->highestSlot, kRestrictionSlots - 1);
    for (int32_t number = 0; number <= last; ++number) {
        const RestrictionSlot &slot = restrictions->slots[number];
        if (!slot.value || slot.valueLength == 0)
            return Verdict::Accept;
        std::optional<FieldPlace> place = FindField(record, shape, slot.field);
        if (!place)
            return Verdict::MissingField;
        std::optional<int> order = CompareField(slot, record, shape, *place);
        if (!order || !Passes(h, slot.op, *order))
            return Verdict::Reject;
    }
    return Verdict::Accept;
}

// How many bytes of the buffer a read's result leaves to look at.
size_t RecordLength(const RestrictedReadArgs &args, int32_t result) {
    if (!args.buffer)
        return 0;
    size_t size = static_cast<size_t>(NonNegative(args.bufferSize));
    if (result == -2) // the buffer was too short and holds what fitted
        return size;
    return result > 0 ? std::min(static_cast<size_t>(result), size) : 0;
}

} // namespace

int32_t GenericRestrictedRead(Handle &h, const RestrictedReadArgs &args, const RecordTraits &traits) {
    auto *keyBuffer = static_cast<uint8_t *>(args.keyBuffer);
    size_t limitLength = static_cast<size_t>(NonNegative(args.limitKeyLength));
    if (!args.limitKey)
        limitLength = 0;
    if (keyBuffer)
        std::memset(keyBuffer, 0, limitLength);
    if (args.keyLengthOut)
        *args.keyLengthOut = 0;

    RecordShape shape;
    const HandleFacts facts = h.driver->Facts(h);
    shape.keyAreaLength = facts.keyAreaLength > 0 ? static_cast<size_t>(facts.keyAreaLength) : 0;
    shape.keepsData = facts.maxDataLength != 0;
    shape.marks = traits.marks;
    shape.separator = static_cast<uint8_t>(facts.separator & 0xFF);

    int32_t mode = args.readMode;
    for (;;) {
        int32_t result = ORK_ExtReadDirect(h.number, args.buffer, args.bufferSize, mode, 0, 0);
        if (result == -1)
            return h.error == kErrEndOfFile ? kEndOfRange : -1;
        // Without a buffer there is nothing to look at, and nothing to point at.
        static const uint8_t kNoBytes = 0;
        RecordBytes record{args.buffer ? static_cast<const uint8_t *>(args.buffer) : &kNoBytes,
                           RecordLength(args, result)};
        switch (Judge(h, args, limitLength, record, shape, traits)) {
        case Verdict::Accept:
            if (keyBuffer) {
                CurrentKey key = CurrentKeyOf(h, traits);
                if (args.keyLengthOut)
                    *args.keyLengthOut = static_cast<int32_t>(key.length);
                if (key.length)
                    std::memcpy(keyBuffer, key.bytes, key.length);
            }
            return result;
        case Verdict::EndOfRange:
            if (keyBuffer) {
                std::memset(keyBuffer, 0xFF, limitLength);
                keyBuffer[limitLength] = 0;
            }
            if (args.keyLengthOut)
                *args.keyLengthOut = static_cast<int32_t>(CurrentKeyOf(h, traits).length);
            return kEndOfRange;
        case Verdict::MissingField:
            return -1;
        case Verdict::Reject:
            mode = ORK_READ_NEXT;
            break;
        }
    }
}

} // namespace orx
