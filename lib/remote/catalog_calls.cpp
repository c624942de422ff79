// The catalog of an environment that works through a server: its lists are
// made on the server's side and fetched from there one record at a time,
// and a server's file is described by the server.
#include "catalog_calls.h"

#include "remote_handle.h"
#include "session.h"

#include "../wire/wire.h"

#include <algorithm>
#include <cstring>

namespace orx::remote {

using namespace wire;

namespace {

// The longest text taken from a caller's catalog argument: Cut stops at the first zero or after
// 252 bytes, so an unterminated argument is never read further.
constexpr size_t kCatalogText = 252;

// Copies at most N-1 bytes and zeros the whole area first, so the field is always terminated. A
// longer text is cut: a 300-byte text into a char[256] field keeps 255 bytes and a final zero.
template <size_t N> void CopyText(char (&area)[N], const std::string &text) {
    const size_t length = std::min(text.size(), N - 1);
    std::memset(area, 0, N);
    std::memcpy(area, text.data(), length);
}

std::string Cut(const char *text) { return std::string(text, strnlen(text, kCatalogText)); }

// One environment request: the reply read by read, 0 when the server
// cannot be asked or answers what cannot be read.
template <class Build, class Read> int32_t EnvironmentCall(Environment &env, Opcode opcode, Build build, Read read) {
    // The section is held across Start, Exchange and Reply, so no other user of the environment
    // can start a request on the shared connection while this one is in flight.
    EnvSection section(env);
    Connection *c = ConnectionOf(env);
    if (!c)
        return 0;
    // Every environment request carries the server's number for this environment before its own
    // fields.
    FrameWriter &out = c->Start(opcode);
    out.Int32(c->serverEnvironment);
    build(out);
    if (!c->Exchange())
        return 0;
    // A reply too short for what read takes throws MalformedFrame from the reader; it is answered
    // with 0, the same as an unreachable server.
    try {
        FrameReader in = c->Reply();
        return read(in);
    } catch (const MalformedFrame &) {
        return 0;
    }
}

// The texts are written in the order given, each cut to 252 bytes. The reply is a result and a
// count, and the count reaches the caller only when the result is positive and count is not null.
int32_t ListCall(Environment &env, Opcode opcode, std::initializer_list<const char *> texts, int32_t option,
                 int32_t *count) {
    return EnvironmentCall(
        env, opcode,
        [&](FrameWriter &out) {
            for (const char *text : texts)
                out.DoubledString(Cut(text));
            // Only the table list sends option; the column list sends none, so the 0 that
            // ForwardGetColumns passes never goes out.
            if (opcode == kGetTables)
                out.Int32(option);
        },
        [&](FrameReader &in) {
            const int32_t result = in.Int32();
            const int32_t listed = in.Int32();
            // For a reply of result 1 and 7 listed, *count becomes 7; for a result of 0 or below,
            // the caller's count keeps whatever it held.
            if (result > 0 && count)
                *count = listed;
            return result;
        });
}

// The record's texts are placed by position, so this order has to match the order in which
// TakeTableRecord fills them.
void ToTable(const TableRecord &record, OR_TABLE_INFO &out) {
    CopyText(out.name, record.texts[0]);
    CopyText(out.text7, record.texts[1]);
    CopyText(out.fileSpec, record.texts[2]);
    CopyText(out.text4, record.texts[3]);
    CopyText(out.text8, record.texts[4]);
    CopyText(out.text12, record.texts[5]);
    out.extraBSize = record.extraBSize;
    out.separator = record.separator;
}

void ToColumn(const ColumnRecord &record, OR_COLUMN_INFO &out) {
    CopyText(out.name, record.texts[0]);
    CopyText(out.formatMask, record.texts[1]);
    CopyText(out.className, record.texts[2]);
    CopyText(out.text81, record.texts[3]);
    CopyText(out.text11, record.texts[4]);
    CopyText(out.text81b, record.texts[5]);
    CopyText(out.text81c, record.texts[6]);
    CopyText(out.text251, record.texts[7]);
    CopyText(out.text41, record.texts[8]);
    CopyText(out.mustBe, record.texts[9]);
    CopyText(out.recType, record.texts[10]);
    CopyText(out.sameAs, record.texts[11]);
    // The nine numbers are placed by position as well: field, offset, type, format, length,
    // decimals, further, pad, separator.
    const auto &n = record.numbers;
    out.field = n[0], out.offset = n[1], out.type = n[2], out.format = n[3], out.length = n[4];
    out.decimals = n[5], out.further = n[6], out.pad = n[7], out.separator = n[8];
    // The compare value is narrowed to a char here.
    out.compare = static_cast<char>(record.compare);
    out.flags = record.flags;
}

// The handle's description request; false when the server could not say.
bool DescribeOnServer(RemoteHandle &h, OR_FILE_INFO &file) {
    // A MalformedFrame is not caught here: ForwardDescribeFile and ForwardDescribeIndex catch it
    // around their calls.
    HandleCall call(h, kDescribeFile);
    call.out().Int32(h.serverHandle());
    FrameReader &in = call.Send();
    // Any first word other than 1 means the server could not describe the file, and file is left
    // untouched.
    if (in.Int32() != 1)
        return false;
    const FileDescription d = TakeFileDescription(in);
    // The i-th number of the description goes to the i-th field in this list, so this order is the
    // order in which the server sends them.
    int32_t *fields[] = {&file.maxRecords, &file.maxRecordsHigh, &file.records,       &file.recordsHigh,
                         &file.headerWord5, &file.headerWord6,  &file.identity,      &file.flags,
                         &file.format,     &file.maxDataLength, &file.keys,          &file.blockKiB,
                         &file.segments};
    for (size_t i = 0; i < d.numbers.size(); ++i)
        *fields[i] = d.numbers[i];
    file.options3 = d.options3;
    file.separator = d.separator;
    return true;
}

} // namespace

// Three texts and the option go to the server, which builds the table list that ForwardFetchTable
// then reads record by record.
int32_t ForwardGetTables(Environment &env, const char *source, const char *text2, const char *text3, int32_t option,
                         int32_t *count) {
    return ListCall(env, kGetTables, {source, text2, text3}, option, count);
}

// Four texts and no option go to the server, which builds the column list read by
// ForwardFetchColumn.
int32_t ForwardGetColumns(Environment &env, const char *source, const char *text2, const char *table,
                          const char *fileSpec, int32_t *count) {
    return ListCall(env, kGetColumns, {source, text2, table, fileSpec}, 0, count);
}

namespace {

// The next record of the server's list: 1 and the record, or its result.
template <class Record, class Take, class Copy>
int32_t FetchCall(Environment &env, Opcode opcode, Record *record, Take take, Copy copy) {
    // Nothing is sent beyond the environment number: the server keeps the list and its place in
    // it, so each call returns the next record. The record is copied only when the result is 1,
    // and any other result leaves the caller's record as it was.
    return EnvironmentCall(
        env, opcode, [](FrameWriter &) {},
        [&](FrameReader &in) {
            const int32_t result = in.Int32();
            if (result == 1)
                copy(take(in), *record);
            return result;
        });
}

} // namespace

int32_t ForwardFetchTable(Environment &env, OR_TABLE_INFO *table) {
    // The server's table record is taken from the reply and copied field by field into the
    // caller's OR_TABLE_INFO.
    return FetchCall(env, kFetchTable, table, TakeTableRecord, ToTable);
}

int32_t ForwardFetchColumn(Environment &env, OR_COLUMN_INFO *column) {
    return FetchCall(env, kFetchColumn, column, TakeColumnRecord, ToColumn);
}

// Returns 1 when the server described the file, and 0 when it could not or its reply could not be
// read.
int32_t ForwardDescribeFile(Handle &hb, OR_FILE_INFO *file) {
    RemoteHandle &h = Remote(hb);
    try {
        return DescribeOnServer(h, *file) ? 1 : 0;
    } catch (const MalformedFrame &) {
        return 0;
    }
}

// The caller's arrays hold the keys it asked for and the segments the file
// has: the server's counts are held to those before anything is copied.
int32_t ForwardDescribeIndex(Handle &hb, int32_t firstKey, int32_t *keyCount, int32_t *segmentCount,
                             OR_KEY_INFO *keys, OR_SEGMENT_INFO *segments) {
    RemoteHandle &h = Remote(hb);
    try {
        // The file is described first, so that its key and segment counts can bound the counts the
        // server gives for the index.
        OR_FILE_INFO file{};
        if (!DescribeOnServer(h, file))
            return 0;
        const bool withKeys = keys != nullptr, withSegments = segments != nullptr;
        IndexDescription index;
        int32_t result;
        {
            HandleCall call(h, kDescribeIndex);
            FrameWriter &out = call.out();
            // The request carries the first key, the number of keys asked for, the segment count
            // (0 when the caller has no counter), and two bytes that say whether key and segment
            // records are wanted.
            out.Int32(h.serverHandle()), out.Int32(firstKey), out.Int32(*keyCount);
            out.Int32(segmentCount ? *segmentCount : 0);
            out.Byte(withKeys ? 1 : 0), out.Byte(withSegments ? 1 : 0);
            FrameReader &in = call.Send();
            result = in.Int32();
            // A result of 0 returns at once, with *keyCount and *segmentCount unchanged.
            if (result == 0)
                return 0;
            index = TakeIndexDescription(in, firstKey, withKeys, withSegments);
        }
        const int32_t asked = *keyCount;
        // Nothing is copied unless every count fits. For example, with 4 keys asked for, a file of
        // 6 keys and 10 segments, and firstKey 2, a keyCount of 5 raises a network error, and at
        // most 2 key records are accepted.
        if (index.keyCount > asked || index.keyCount > file.keys || index.segmentCount > file.segments ||
            index.segmentCount < 0 || (withKeys && index.keys.size() > size_t(std::max(index.keyCount - firstKey, 0))) ||
            (withSegments && index.segments.size() > size_t(index.segmentCount)))
            RaiseError(h, ORK_ERR_NETWORK);
        *keyCount = index.keyCount;
        if (segmentCount)
            *segmentCount = index.segmentCount;
        // Key records fill the caller's array from index 0, even though the first of them is the
        // key numbered firstKey.
        for (size_t k = 0; withKeys && k < index.keys.size(); ++k) {
            const KeyRecord &r = index.keys[k];
            OR_KEY_INFO &o = keys[k];
            o.length = r.length, o.segments = r.segments, o.flags = r.flags, o.reserved = r.reserved;
            CopyText(o.name, r.name);
        }
        for (size_t s = 0; withSegments && s < index.segments.size(); ++s) {
            const SegmentRecord &r = index.segments[s];
            OR_SEGMENT_INFO &o = segments[s];
            o.length = r.length, o.pad = r.pad, o.offset = r.offset, o.field = r.field, o.flags = r.flags;
        }
        return result;
    } catch (const MalformedFrame &) {
        return 0;
    }
}

} // namespace orx::remote
