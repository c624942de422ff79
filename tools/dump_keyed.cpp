#include "dump_keyed.h"

#include "args.h"
#include "output.h"
#include "progress.h"

#include <cstdio>
#include <vector>

namespace orxutil {

int DumpKeyedFile(const DataFile &file, RecordFormat format, int key, bool raw) {
    const ORK_HANDLE h = file.handle();
    const int32_t areaLength = static_cast<int32_t>(file.Fact(ORK_QUERY_KEY_AREA_LENGTH));
    const int32_t separator = static_cast<int32_t>(file.Fact(ORK_QUERY_SEPARATOR));
    // Seeking the empty key finds nothing and places the first read at the start.
    const bool placed = raw ? ORK_seek(h, "", 0, ORK_SEEK_RAW) == 0
                            : ORK_seek(h, "", 0, key) == 0 || ORK_geterrno(h) == ORK_ERR_INVALID_KEY;
    if (!placed) {
        std::fprintf(stderr, "orxutil dump: %s: error %d: %s\n", raw ? "raw order" : "seek", ORK_geterrno(h),
                     ORK_strerr(h));
        return kExitFailed;
    }
    std::vector<uint8_t> buffer(65536);
    Output out;
    Progress progress("dumping");
    uint64_t n = 0;
    for (;; ++n) {
        const int32_t got = ReadNextRecord(h, buffer);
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
            out.Line(JsonLine(static_cast<int64_t>(n),
                              std::string(buffer.begin(), buffer.begin() + TrimmedLength(buffer.data(), areaLength)),
                              data, dataLength, separator));
            break;
        }
        progress.Update(n + 1);
    }
    progress.Finish(n);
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
