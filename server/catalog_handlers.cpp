// The catalog requests: how a file and its keys are built, and the tables
// and columns of a dictionary, listed into the environment's catalog work
// area and fetched from it one record at a time.
#include "handlers.h"

#include "catalog/face.h"

#include <cstring>

namespace orx::server {

using namespace wire;

namespace {

template <size_t N> std::string Text(const char (&area)[N]) { return std::string(area, strnlen(area, N)); }

TableRecord TableOf(const OR_TABLE_INFO &info) {
    TableRecord table;
    table.texts = {Text(info.name), Text(info.text7), Text(info.fileSpec), Text(info.text4), Text(info.text8),
                   Text(info.text12)};
    table.extraBSize = info.extraBSize;
    table.separator = info.separator;
    return table;
}

ColumnRecord ColumnOf(const OR_COLUMN_INFO &info) {
    ColumnRecord column;
    column.texts = {Text(info.name),    Text(info.formatMask), Text(info.className), Text(info.text81),
                    Text(info.text11),  Text(info.text81b),    Text(info.text81c),   Text(info.text251),
                    Text(info.text41),  Text(info.mustBe),     Text(info.recType),   Text(info.sameAs)};
    column.numbers = {info.field,    info.offset,   info.type,    info.format,   info.length,
                      info.decimals, info.further,  info.pad,     info.separator};
    column.compare = uint8_t(info.compare);
    column.flags = info.flags;
    return column;
}

} // namespace

void Handlers::DescribeFile() {
    const auto request = DecodeRequest<NumbersRequest>(kDescribeFile, in_);
    OR_FILE_INFO info{};
    const int32_t result = OwnHandle(request.numbers[0]) ? ORDescribeFile(request.numbers[0], &info) : 0;
    Result(result);
    if (result != 1)
        return;
    FileDescription file;
    file.numbers = {info.maxRecords, info.maxRecordsHigh, info.records,   info.recordsHigh, info.headerWord5,
                    info.headerWord6, info.identity,      info.flags,     info.format,      info.maxDataLength,
                    info.keys,       info.blockKiB,       info.segments};
    file.options3 = info.options3;
    file.separator = info.separator;
    PutFileDescription(out_, file);
}

// The arrays are sized from the file's own key and segment counts, never
// from the numbers in the request, which only say how many keys to give.
void Handlers::DescribeIndex() {
    const auto request = DecodeRequest<DescribeIndexRequest>(kDescribeIndex, in_);
    // The request names them after the original's arrays: its first number
    // is the first key and its "segment count" the key count asked for.
    const int32_t firstKey = request.firstSegment;
    const bool withKeys = request.wantSegments, withSegments = request.wantKeys;
    OR_FILE_INFO file{};
    if (!OwnHandle(request.handle) || ORDescribeFile(request.handle, &file) != 1 || file.keys < 0 ||
        file.segments < 0 || firstKey < 0)
        return Result(0);
    std::vector<OR_KEY_INFO> keys(size_t(file.keys) + 1);
    std::vector<OR_SEGMENT_INFO> segments(size_t(file.segments) + 1);
    int32_t keyCount = std::max(request.segmentCount, 0), segmentCount = 0;
    const int32_t result = ORDescribeIndex(request.handle, firstKey, &keyCount, &segmentCount,
                                           withKeys ? keys.data() : nullptr, withSegments ? segments.data() : nullptr);
    Result(result);
    if (result == 0)
        return;
    IndexDescription index;
    index.keyCount = keyCount;
    index.segmentCount = std::min(segmentCount, file.segments);
    for (int32_t k = firstKey; withKeys && k < keyCount; ++k) {
        const OR_KEY_INFO &info = keys[size_t(k - firstKey)];
        index.keys.push_back({info.length, info.segments, info.flags, info.reserved, Text(info.name)});
    }
    for (int32_t s = 0; withSegments && s < index.segmentCount; ++s) {
        const OR_SEGMENT_INFO &info = segments[size_t(s)];
        index.segments.push_back({info.length, info.pad, info.offset, info.field, info.flags});
    }
    PutIndexDescription(out_, index, withKeys, withSegments);
}

void Handlers::CatalogList(Opcode opcode) {
    const auto request = DecodeRequest<CatalogListRequest>(opcode, in_);
    const auto &texts = request.texts;
    const ORK_CATALOG area = OwnEnvironment(request.env) ? ORRequestHandle(request.env) : 0;
    const bool reachable = opcode == kGetTables ? MayReach(texts[0]) : MayListColumns(area, texts);
    int32_t count = 0;
    int32_t result = 0;
    if (area != 0 && reachable)
        result = opcode == kGetTables
                     ? ORGetTables(area, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), request.option, &count)
                     : ORGetColumns(area, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(),
                                    &count);
    Result(result);
    Result(count);
}

// An empty source reuses the list of the last table request, whose
// dictionary was checked then; the file is found the way the library will
// find it, relative to the dictionary's folder.
bool Handlers::MayListColumns(ORK_CATALOG area, const std::array<std::string, 4> &texts) const {
    if (!session_.settings.dataRoots.Active())
        return MayReach(texts[0]);
    if (area == 0 || (!texts[0].empty() && !MayReach(texts[0])))
        return false;
    const std::string file = catalog::ColumnsFileFor(area, texts[0].c_str(), texts[2].c_str(), texts[3].c_str());
    return !file.empty() && MayReach(file);
}

void Handlers::Fetch(Opcode opcode) {
    const auto request = DecodeRequest<NumbersRequest>(opcode, in_);
    const int32_t env = request.numbers[0];
    const ORK_CATALOG area = OwnEnvironment(env) ? ORK_CATALOG(ORGetEnvMode(env, ORK_ENV_CATALOG)) : 0;
    if (area == 0 || area == -1)
        return Result(0);
    if (opcode == kFetchTable) {
        OR_TABLE_INFO info{};
        const int32_t result = ORFetchTable(area, &info);
        Result(result);
        if (result == 1)
            PutTableRecord(out_, TableOf(info));
    } else {
        OR_COLUMN_INFO info{};
        const int32_t result = ORFetchColumn(area, &info);
        Result(result);
        if (result == 1)
            PutColumnRecord(out_, ColumnOf(info));
    }
}

} // namespace orx::server
