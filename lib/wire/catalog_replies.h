// The replies of the catalog requests: a file's description (43), its keys
// and segments (44), and the table and column records fetched one at a time
// (57, 58). The server writes them, the remote driver reads them; both go
// through these functions so that the two ends agree field by field.
#pragma once

#include "field_io.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orx::wire {

// 43: thirteen numbers, then the option flags 3 byte and the separator.
struct FileDescription {
    std::array<int32_t, 13> numbers{};
    uint8_t options3 = 0, separator = 0;
};
void PutFileDescription(FrameWriter &out, const FileDescription &file);
FileDescription TakeFileDescription(FrameReader &in);

// 44. The request's first number is the first key, its next the key count
// the caller asks for; its first byte asks for key records, the second for
// segment records. The reply gives the key count after it was cut to the
// file's keys, the records of the keys from the first key up to that count,
// the number of segments those keys have and their segment records.
struct KeyRecord {
    int32_t length = 0, segments = 0, flags = 0;
    uint8_t reserved = 0;
    std::string name; // a 25-byte area on the wire
};
struct SegmentRecord {
    uint8_t length = 0, pad = 0;
    int32_t offset = 0, field = 0, flags = 0;
};
struct IndexDescription {
    int32_t keyCount = 0, segmentCount = 0;
    std::vector<KeyRecord> keys;         // keyCount - first key of them, when asked for
    std::vector<SegmentRecord> segments; // segmentCount of them, when asked for
};
constexpr size_t kKeyNameArea = 25;
void PutIndexDescription(FrameWriter &out, const IndexDescription &index, bool withKeys, bool withSegments);
IndexDescription TakeIndexDescription(FrameReader &in, int32_t firstKey, bool withKeys, bool withSegments);

// 57: six fixed text areas, the two extra texts, the size of the second's
// buffer and the field separator.
struct TableRecord {
    static constexpr std::array<size_t, 6> kAreas{64, 81, 121, 81, 16, 81};
    std::array<std::string, 6> texts; // each cut at its first NUL
    Bytes extraA, extraB;
    int32_t extraBSize = 0;
    uint8_t separator = 0;
};
void PutTableRecord(FrameWriter &out, const TableRecord &table);
TableRecord TakeTableRecord(FrameReader &in);

// 58: twelve fixed text areas, the two extra texts, nine numbers (field,
// offset, type letter, format letter, length, decimals, one further number,
// pad character, separator) and the comparison character, whose zero
// travels as "0". The column's flags (hidden, no-show, right-aligned...)
// follow last: a reader that stops after the comparison character still
// reads every other field right, and one that reads on keeps the flags.
struct ColumnRecord {
    static constexpr std::array<size_t, 12> kAreas{64, 64, 64, 81, 11, 81, 81, 251, 41, 64, 64, 64};
    std::array<std::string, 12> texts;
    Bytes extraA, extraB;
    std::array<int32_t, 9> numbers{};
    uint8_t compare = 0;
    int32_t flags = 0;
};
void PutColumnRecord(FrameWriter &out, const ColumnRecord &column);
ColumnRecord TakeColumnRecord(FrameReader &in);

} // namespace orx::wire
