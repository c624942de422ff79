// Column records of an embedded dictionary.
#include "embedded_dictionary.h"

#include "limits.h"
#include "placement.h"

#include <string>

namespace orx::catalog {
namespace {

constexpr int32_t kRecordBuffer = 4096;

// Items as their length prefixes divide the record: one byte, or two when
// the first is above 127. An item that runs past the record ends the list.
std::vector<std::string> Items(const uint8_t *bytes, size_t length) {
    std::vector<std::string> items;
    size_t at = 0;
    while (at < length) {
        // A first byte above 127 uses its low seven bits as the high byte: 0x81 then 0x02 gives 1
        // * 256 + 2 = 258.
        size_t itemLength = bytes[at++];
        if (itemLength > 127) {
            if (at >= length)
                break;
            itemLength = (itemLength - 128) * 256 + bytes[at++];
        }
        // Compared with the bytes that remain, since at never exceeds length here.
        if (itemLength > length - at)
            break;
        items.emplace_back(reinterpret_cast<const char *>(bytes + at), itemLength);
        at += itemLength;
    }
    return items;
}

} // namespace

bool ReadColumnRecord(const uint8_t *bytes, size_t length, ColumnEntry &column) {
    const std::vector<std::string> items = Items(bytes, length);
    // Only a record whose first item begins with the three-byte column mark describes a column.
    if (items.empty() || items[0].size() < 3 || items[0].compare(0, 3, std::string("\0\0\xB9", 3)) != 0)
        return false;
    // Items are counted from 0 after the column mark.
    auto item = [&](size_t n) -> std::string { return n + 1 < items.size() ? items[n + 1] : std::string(); };
    column = ColumnEntry{};
    CopyCut(column.name, item(0));
    if (!item(2).empty())
        column.type = static_cast<unsigned char>(item(2)[0]);
    ReadLength(item(3), column.length, column.decimals);
    CopyCut(column.text11, item(4));
    const std::string format = item(5);
    if (!format.empty()) {
        column.format = static_cast<unsigned char>(format[0]);
        // For formats other than F, P and S the whole format item also becomes the class name,
        // which a nonempty item 12 then overrides.
        if (format[0] != 'F' && format[0] != 'P' && format[0] != 'S')
            CopyCut(column.className, format);
    }
    if (!item(12).empty())
        CopyCut(column.className, item(12));
    const std::string flags = item(13);
    if (flags.find('H') != std::string::npos)
        column.flags |= kColumnHide;
    if (flags.find('N') != std::string::npos)
        column.flags |= kColumnNoShow;
    return true;
}

bool ReadEmbeddedColumns(ORK_HANDLE h, std::vector<ColumnEntry> &out) {
    std::vector<uint8_t> buffer(kRecordBuffer);
    ListLimit limit(kColumnListLimit);
    size_t keyColumns = 0;
    bool fits = true;
    for (int direction : {-1, 1}) {
        // Reads records -1, -2, ... until ORK_dict fails, then 1, 2, ...; once the limit is
        // exceeded, fits stops both passes.
        for (int32_t n = direction; fits; n += direction) {
            const int32_t got = ORK_dict(h, n, buffer.data(), kRecordBuffer);
            if (got < 0)
                break;
            ColumnEntry column;
            // A record longer than the buffer is read only as far as the buffer holds.
            if (!ReadColumnRecord(buffer.data(), static_cast<size_t>(got < kRecordBuffer ? got : kRecordBuffer),
                                  column))
                continue;
            if (!(fits = limit.Take(column.name)))
                break;
            out.push_back(column);
            // The backward pass comes first, so the key columns are the first keyColumns entries
            // handed to PlaceColumns.
            if (direction < 0)
                ++keyColumns;
        }
    }
    PlaceColumns(out, keyColumns, true);
    return fits;
}

} // namespace orx::catalog
