// Numbering new records: numeric key segments whose field holds no number
// get the file's next sequence number.
#include "format1.h"

#include "core/errors.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace orx::f1 {
namespace {

constexpr uint32_t kTextNumber = 0x0800 | 0x1000;
constexpr uint32_t kZeroFilled = 0x0800;
constexpr uint32_t kBinaryNumber = 0x0200;

// Where a segment's field lies: in the primary key area or in the data.
struct FieldPlace {
    bool inArea = false;
    size_t start = 0;  // offset in the area (after the length byte) or the data
    size_t length = 0; // bytes the field has now
};

// Like key building finds a field, except that a length prefix 0xF4 is
// followed by a 4-byte length.
FieldPlace LocateField(const Layout &layout, const Segment &segment, const RecordImage &record) {
    if (segment.field == kKeyAreaField)
        return {true, 0, std::min<size_t>(record.area[0] & 0x7F, record.area.size() - 1)};
    const FieldSpan span =
        FindDataField(record.data.data(), record.data.size(), layout.separator, segment.field, true);
    return {false, span.start, span.length};
}

// The number a text field holds: digits with spaces or zero bytes around.
// False when it holds something else.
bool ReadTextNumber(const uint8_t *bytes, size_t length, uint64_t *number) {
    size_t first = 0, last = length;
    auto blank = [](uint8_t b) { return b == ' ' || b == 0; };
    while (first < last && blank(bytes[first]))
        ++first;
    while (last > first && blank(bytes[last - 1]))
        --last;
    *number = 0;
    for (size_t i = first; i < last; ++i) {
        if (bytes[i] < '0' || bytes[i] > '9')
            return false;
        *number = std::min<uint64_t>(*number * 10 + (bytes[i] - '0'), UINT64_MAX / 20);
    }
    return true;
}

} // namespace

bool NumberNewRecord(Format1Handle &h, RecordImage &record, bool mayReplace) {
    File &file = h.file();
    const Layout &layout = file.layout;
    if (layout.numericSegment < 0)
        return true;
    bool countOn = true;
    for (int i = 0; i <= layout.numericSegment; ++i) {
        const Segment &segment = layout.segments[i];
        if (!(segment.flags & kSegNumeric))
            continue;
        FieldPlace place = LocateField(layout, segment, record);
        std::vector<uint8_t> &bytes = place.inArea ? record.area : record.data;
        const size_t base = place.inArea ? 1 : 0;
        const size_t from = place.start + std::min<size_t>(segment.offset, place.length);
        const size_t present = place.length > size_t(segment.offset) ? std::min<size_t>(segment.length, place.length - segment.offset) : 0;
        const bool binary = (segment.flags & kBinaryNumber) && !(segment.flags & kTextNumber);
        uint64_t number = 0;
        if (binary) {
            if (segment.length != 1 && segment.length != 2 && segment.length != 4)
                RaiseError(h, kErrLength);
            for (size_t b = 0; b < present; ++b)
                number |= uint64_t(bytes[base + from + b]) << (8 * b);
        } else if (!ReadTextNumber(bytes.data() + base + from, present, &number)) {
            countOn = false; // not a number: left as it is
            continue;
        }
        if (number != 0) {
            file.sequenceCounter = static_cast<uint32_t>(std::max<uint64_t>(file.sequenceCounter, std::min<uint64_t>(number, UINT32_MAX)));
            countOn = false;
            continue;
        }
        if (mayReplace)
            RaiseError(h, kErrInvalidKey);
        if (file.sequenceCounter == UINT32_MAX)
            RaiseError(h, kErrEndOfFile);
        const uint64_t next = uint64_t(file.sequenceCounter) + 1;
        if (present < size_t(segment.length)) { // widen the field first
            const size_t missing = segment.length - present;
            if (place.inArea) {
                if (from + segment.length > record.area.size() - 1)
                    RaiseError(h, kErrKeySize);
                record.area[0] = static_cast<uint8_t>(std::max<size_t>(record.area[0] & 0x7F, from + segment.length));
            } else {
                bytes.insert(bytes.begin() + from + present, missing, 0);
                if (!layout.blockModel && bytes.size() > size_t(layout.maxDataLength))
                    RaiseError(h, kErrRecordSize);
            }
        }
        uint8_t *field = bytes.data() + base + from;
        if (binary) {
            if (segment.length == 1 && next > 255)
                RaiseError(h, kErrEndOfFile);
            for (int b = 0; b < segment.length; ++b)
                field[b] = static_cast<uint8_t>(next >> (8 * b));
        } else {
            std::memset(field, (segment.flags & kZeroFilled) ? '0' : ' ', segment.length);
            const std::string digits = std::to_string(next);
            const size_t shown = std::min(digits.size(), size_t(segment.length));
            std::memcpy(field + segment.length - shown, digits.data() + digits.size() - shown, shown);
        }
    }
    return countOn;
}

} // namespace orx::f1
