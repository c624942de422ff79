// Reading the tables of a dictionary file.
#include "dictionary_file.h"

#include "closed_at_end.h"
#include "dictionary_paths.h"
#include "limits.h"

#include "core/core.h"

#include <cstring>

namespace orx::catalog {
namespace {

// Format 1, format 2 and indexed files hold dictionaries; no other type does.
bool IsDictionaryFileType(ORK_HANDLE number) {
    const Pinned<Handle> h = PinHandle(number);
    return h && (h->type == kTypeFormat1 || h->type == kTypeFormat2 || h->type == kTypeIndexed);
}

} // namespace

// The first six bytes are never a field; fields start at the seventh and split on separator, with
// a negative separator leaving everything in field 1. With separator '|', "000001NAME|FILE" gives
// name NAME and fileSpec FILE; fields past the last give empty text.
bool ReadTableRecord(const uint8_t *record, size_t length, int32_t separator, TableEntry &table) {
    if (length < 7 || std::memcmp(record, "000000", 6) == 0 || record[6] == '*')
        return false;
    std::vector<std::string> fields(1);
    for (size_t i = 6; i < length; ++i) {
        if (separator >= 0 && record[i] == static_cast<uint8_t>(separator))
            fields.emplace_back();
        else
            fields.back() += static_cast<char>(record[i]);
    }
    auto field = [&](size_t n) { return n <= fields.size() ? fields[n - 1] : std::string(); };
    table = TableEntry{};
    CopyCut(table.name, field(1));
    CopyCut(table.fileSpec, field(2));
    CopyCut(table.text4, field(4));
    CopyCut(table.text7, field(7));
    CopyCut(table.text8, field(8));
    CopyCut(table.text12, field(12));
    table.separator = separator;
    return true;
}

bool ReadDictionaryFile(ORK_ENV env, const std::string &path, std::vector<TableEntry> &out) {
    // ClosedAtEnd closes the file on every return below, including the early failures.
    const ClosedAtEnd file{ORK_OpenExt(env, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, nullptr)};
    const ORK_HANDLE h = file.h;
    if (h <= 0)
        return false;
    if (!IsDictionaryFileType(h))
        return false;
    // The separator is the file's own, read from its handle, and is stored in each table.
    const int32_t separator = static_cast<int32_t>(ORGetEnvMode(h, ORK_QUERY_SEPARATOR));
    // Seeking the empty key finds nothing and leaves the first read at the start.
    if (ORK_seek(h, "", 0, 0) != 0 && ORK_geterrno(h) != ORK_ERR_INVALID_KEY)
        return false;
    const std::string directory = DirectoryOf(path);
    ListLimit limit(kTableListLimit);
    std::vector<uint8_t> buffer(4096);
    for (;;) {
        int32_t got = ORK_read(h, buffer.data(), static_cast<int32_t>(buffer.size()), ORK_READ_NEXT);
        // A zero-sized READ_SAME gives the record's full length; the buffer grows to it and keeps
        // that size for later records.
        if (got == -2) { // longer than the buffer: read it again whole
            const int32_t whole = ORK_read(h, nullptr, 0, ORK_READ_SAME);
            if (whole <= 0)
                return false;
            buffer.resize(static_cast<size_t>(whole));
            got = ORK_read(h, buffer.data(), whole, ORK_READ_SAME);
        }
        // Any failed read ends the loop, and only end of file counts as success.
        if (got < 0)
            return ORK_geterrno(h) == ORK_ERR_END_OF_FILE;
        TableEntry table;
        // Skipped records are not counted against the limit.
        if (!ReadTableRecord(buffer.data(), static_cast<size_t>(got), separator, table))
            continue;
        if (!limit.Take(table.name))
            return false;
        // fileSpec is replaced by the resolved path cut to 120 characters, while path keeps it
        // whole.
        table.path = ResolveTableFile(directory, table.fileSpec);
        CopyCut(table.fileSpec, table.path);
        out.push_back(std::move(table));
    }
}

} // namespace orx::catalog
