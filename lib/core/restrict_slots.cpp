// Storing field conditions in a handle's restriction slots.
#include "errors.h"
#include "number_parser.h"
#include "restrict.h"

#include <algorithm>
#include <cstring>

namespace orx {
namespace {

// Values up to this many bytes fit the buffer a slot gets at first.
constexpr size_t kSmallValue = 32;

} // namespace

Restrictions &RestrictionsOf(Handle &h) {
    if (!h.restrictions)
        h.restrictions = std::make_unique<Restrictions>();
    return *h.restrictions;
}

void PutRestriction(Handle &h, int32_t slot, const RestrictionFields &fields) {
    if (slot < 0 || slot >= kRestrictionSlots)
        RaiseError(h, kErrLength);
    if (fields.valueLength < 0 || (!fields.value && fields.valueLength > 0))
        RaiseError(h, kErrLength);

    Restrictions &restrictions = RestrictionsOf(h);
    restrictions.owner = &h;
    RestrictionSlot &target = restrictions.slots[slot];
    target.field = fields.field;
    target.offset = fields.offset;
    target.maxLength = fields.maxLength;
    target.op = fields.op;
    target.decimals = fields.decimals;
    target.valueLength = fields.valueLength;

    // One byte more than the value, for the NUL that ends its text.
    size_t needed = std::max(static_cast<size_t>(fields.valueLength), kSmallValue) + 1;
    if (!target.value || target.valueSize < needed) {
        target.value = AllocZeroed(h, needed);
        target.valueSize = needed;
    } else {
        std::memset(target.value.get(), 0, target.valueSize);
    }
    if (fields.valueLength > 0)
        std::memcpy(target.value.get(), fields.value, static_cast<size_t>(fields.valueLength));

    target.number = 0;
    if (fields.op & kNumericOperator) {
        const char *text = reinterpret_cast<const char *>(target.value.get());
        // A value that is no number compares as 0.
        target.number = ParseNumber(text, strnlen(text, target.valueSize)).value_or(0.0);
    }

    restrictions.set = true;
    restrictions.highestSlot = std::max(restrictions.highestSlot, slot);
}

} // namespace orx
