/*
 * Prints every record of an opened keyed file to standard output, in one key's order or in
 * physical order, as escaped text, hex or JSON lines. SeekFirst positions the handle and picks the
 * first read mode. After that, ReadRecord is called with ORK_READ_NEXT until it fails, and only an
 * end-of-file failure counts as success.
 */
#include "dump_keyed.h"

#include "args.h"
#include "output.h"
#include "progress.h"

#include <cstdio>
#include <vector>

namespace orxutil {

int DumpKeyedFile(const DataFile &file, int type, RecordFormat format, int key, bool raw) {
    const ORK_HANDLE h = file.handle();
    // Each record begins with its key area. The JSON form splits the record at this length into
    // its key and its data.
    const int32_t areaLength = static_cast<int32_t>(file.Fact(ORK_QUERY_KEY_AREA_LENGTH));
    const int32_t separator = static_cast<int32_t>(file.Fact(ORK_QUERY_SEPARATOR));
    int32_t mode = SeekFirst(h, raw ? ORK_SEEK_RAW : key, type);
    if (mode < 0) {
        std::fprintf(stderr, "orxutil dump: %s: error %d: %s\n", raw ? "raw order" : "seek", ORK_geterrno(h),
                     ORK_strerr(h));
        return kExitFailed;
    }
    std::vector<uint8_t> buffer(65536);
    Output out;
    Progress progress("dumping");
    uint64_t n = 0;
    // The first pass uses the mode SeekFirst chose, and every later pass reads the next record.
    for (;; ++n, mode = ORK_READ_NEXT) {
        const int32_t got = ReadRecord(h, buffer, mode);
        if (got < 0)
            break;
        const uint8_t *data = buffer.data() + areaLength;
        const size_t dataLength = static_cast<size_t>(got - areaLength);
        switch (format) {
        case RecordFormat::Text:
            out.Line(EscapeText(buffer.data(), static_cast<size_t>(got), separator));
            break;
        case RecordFormat::Hex:
            out.Line(ToHex(buffer.data(), static_cast<size_t>(got)));
            break;
        case RecordFormat::Json:
            // The key is the key area with its trailing zero padding trimmed off.
            out.Line(JsonLine(static_cast<int64_t>(n),
                              std::string(buffer.begin(), buffer.begin() + TrimmedLength(buffer.data(), areaLength)),
                              data, dataLength, separator));
            break;
        }
        progress.Update(n + 1);
    }
    progress.Finish(n);
    // An error other than end of file is reported with the number of the record that failed. The
    // lines already buffered are still flushed.
    const bool ended = ORK_geterrno(h) == ORK_ERR_END_OF_FILE;
    if (!ended)
        std::fprintf(stderr, "orxutil dump: record %llu: error %d: %s\n", static_cast<unsigned long long>(n),
                     ORK_geterrno(h), ORK_strerr(h));
    if (!out.Flush()) {
        std::fprintf(stderr, "orxutil dump: cannot write the output\n");
        return kExitFailed;
    }
    return ended ? kExitOk : kExitFailed;
}

} // namespace orxutil
