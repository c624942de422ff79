/*
 * Writes and reads the catalog reply records field by field over FrameWriter and FrameReader, each
 * Put paired with a Take that reads the same fields in the same order. Fixed text areas travel as
 * counted fields of exactly the area's size, NUL-padded, and the extra texts as a length word
 * followed, when it is nonzero, by a counted field. Index descriptions carry key and segment
 * records only when asked, so both ends must pass the same choices.
 */
#include "catalog_replies.h"

#include <algorithm>
#include <cstring>

namespace orx::wire {

namespace {

// A text in a fixed area: the counted field carries the whole area, the
// text NUL-padded (and cut when it is longer than the area).
void PutArea(FrameWriter &out, const std::string &text, size_t area) {
    // A text as long as its area carries no NUL, and a longer one is cut to the area; "ABC" in the
    // 25-byte key name area goes out as 3 letters and 22 NULs.
    Bytes bytes(area, 0);
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), area));
    out.Counted(bytes.data(), bytes.size());
}

std::string TakeArea(FrameReader &in, size_t area) {
    const uint8_t *bytes = nullptr;
    // The count must equal the area exactly, or MalformedFrame is thrown; the text reads back up
    // to its first NUL, so an inner NUL cuts it there.
    in.Counted(area, &bytes, int64_t(area));
    const void *nul = std::memchr(bytes, 0, area);
    const size_t length = nul ? size_t(static_cast<const uint8_t *>(nul) - bytes) : area;
    return std::string(reinterpret_cast<const char *>(bytes), length);
}

// int32 N and, when N is not 0, a counted field of N bytes.
void PutExtra(FrameWriter &out, const Bytes &bytes) {
    out.Int32(int32_t(bytes.size()));
    if (!bytes.empty())
        out.Counted(bytes.data(), bytes.size());
}

Bytes TakeExtra(FrameReader &in) {
    const int32_t length = in.Int32();
    // An empty text has no counted field, matching PutExtra.
    if (length == 0)
        return {};
    if (length < 0)
        throw MalformedFrame("negative length");
    const uint8_t *bytes = nullptr;
    // The counted field's count must equal the length word just read.
    const size_t count = in.Counted(kAnyRoom, &bytes, length);
    return Bytes(bytes, bytes + count);
}

} // namespace

void PutFileDescription(FrameWriter &out, const FileDescription &file) {
    for (int32_t number : file.numbers)
        out.Int32(number);
    out.Byte(file.options3), out.Byte(file.separator);
}

FileDescription TakeFileDescription(FrameReader &in) {
    FileDescription file;
    for (int32_t &number : file.numbers)
        number = in.Int32();
    file.options3 = in.Byte(), file.separator = in.Byte();
    return file;
}

void PutIndexDescription(FrameWriter &out, const IndexDescription &index, bool withKeys, bool withSegments) {
    out.Int32(index.keyCount);
    if (withKeys)
        for (const KeyRecord &key : index.keys) {
            out.Int32(key.length), out.Int32(key.segments), out.Int32(key.flags), out.Byte(key.reserved);
            PutArea(out, key.name, kKeyNameArea);
        }
    out.Int32(index.segmentCount);
    // Likewise, segments must hold segmentCount records, at 14 bytes each.
    if (withSegments)
        for (const SegmentRecord &segment : index.segments) {
            out.Byte(segment.length), out.Byte(segment.pad);
            out.Int32(segment.offset), out.Int32(segment.field), out.Int32(segment.flags);
        }
}

IndexDescription TakeIndexDescription(FrameReader &in, int32_t firstKey, bool withKeys, bool withSegments) {
    IndexDescription index;
    index.keyCount = in.Int32();
    // Each record is read before the next is made, so a lying count ends at
    // the payload's end, not in memory.
    if (withKeys)
        for (int64_t k = firstKey; k < index.keyCount; ++k) {
            // Key records run from firstKey up to keyCount: a first key of 2 with a count of 5
            // gives three records, and a count at or below the first key gives none.
            KeyRecord key;
            key.length = in.Int32(), key.segments = in.Int32(), key.flags = in.Int32(), key.reserved = in.Byte();
            key.name = TakeArea(in, kKeyNameArea);
            index.keys.push_back(key);
        }
    index.segmentCount = in.Int32();
    if (withSegments)
        for (int64_t s = 0; s < index.segmentCount; ++s) {
            SegmentRecord segment;
            segment.length = in.Byte(), segment.pad = in.Byte();
            segment.offset = in.Int32(), segment.field = in.Int32(), segment.flags = in.Int32();
            index.segments.push_back(segment);
        }
    return index;
}

void PutTableRecord(FrameWriter &out, const TableRecord &table) {
    for (size_t i = 0; i < table.texts.size(); ++i)
        PutArea(out, table.texts[i], TableRecord::kAreas[i]);
    PutExtra(out, table.extraA);
    PutExtra(out, table.extraB);
    out.Int32(table.extraBSize);
    out.Byte(table.separator);
}

TableRecord TakeTableRecord(FrameReader &in) {
    TableRecord table;
    for (size_t i = 0; i < table.texts.size(); ++i)
        table.texts[i] = TakeArea(in, TableRecord::kAreas[i]);
    table.extraA = TakeExtra(in);
    table.extraB = TakeExtra(in);
    table.extraBSize = in.Int32();
    table.separator = in.Byte();
    return table;
}

void PutColumnRecord(FrameWriter &out, const ColumnRecord &column) {
    for (size_t i = 0; i < column.texts.size(); ++i)
        PutArea(out, column.texts[i], ColumnRecord::kAreas[i]);
    PutExtra(out, column.extraA);
    PutExtra(out, column.extraB);
    for (int32_t number : column.numbers)
        out.Int32(number);
    // A zero compare travels as the character '0', so a compare of 0 and a compare of '0' both
    // read back as 0.
    out.Byte(column.compare == 0 ? '0' : column.compare);
    out.Int32(column.flags);
}

ColumnRecord TakeColumnRecord(FrameReader &in) {
    ColumnRecord column;
    for (size_t i = 0; i < column.texts.size(); ++i)
        column.texts[i] = TakeArea(in, ColumnRecord::kAreas[i]);
    column.extraA = TakeExtra(in);
    column.extraB = TakeExtra(in);
    for (int32_t &number : column.numbers)
        number = in.Int32();
    const uint8_t compare = in.Byte();
    column.compare = compare == '0' ? 0 : compare;
    column.flags = in.Left() >= 4 ? in.Int32() : 0; // a sender that leaves the flags out
    return column;
}

} // namespace orx::wire
