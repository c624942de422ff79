// orxutil's CSV reader on any input: the first byte sets how many bytes each
// read hands over (so that rows, quotes and line ends fall on every chunk
// boundary), the second a small row limit or none. Any outcome but a crash,
// a hang or a sanitizer report is fine; a row must never exceed the limit.
#include "csv_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    const size_t chunk = 1 + data[0] % 16;
    const size_t limit = data[1] & 1 ? 64 : size_t(1) << 20;
    data += 2;
    size -= 2;
    size_t at = 0;
    orxutil::CsvReader reader(
        [&](char *buffer, size_t room) {
            const size_t n = std::min({chunk, room, size - at});
            std::memcpy(buffer, data + at, n);
            at += n;
            return n;
        },
        limit);
    std::vector<std::string> fields;
    for (;;) {
        const orxutil::CsvReader::Status status = reader.Next(fields);
        if (status != orxutil::CsvReader::Status::Row)
            break;
        size_t bytes = 0;
        for (const std::string &field : fields)
            bytes += field.size();
        if (bytes > limit)
            std::abort(); // the limit did not hold
    }
    return 0;
}
