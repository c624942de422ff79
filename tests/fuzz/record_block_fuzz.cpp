// The record blocks of a views runtime are outside input: whatever their
// count and lengths say, the parser reads nothing past the block, and every
// record it accepts lies inside it, in order, without overlap.
#include "views/record_block.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A copy of exactly the size given, so that a read beyond it is caught.
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(block.get(), data, size);
    std::vector<orx::RecordSpan> records;
    if (!orx::ParseRecordBlock(block.get(), size, records))
        return 0;
    Check(size >= 2);
    Check(records.size() <= (static_cast<size_t>(data[0]) << 8 | data[1]));
    size_t end = 2;
    for (size_t i = 0; i < records.size(); ++i) {
        Check(records[i].offset == end + 4);
        Check(records[i].offset <= size && records[i].length <= size - records[i].offset);
        Check(records[i].length > 0 || i + 1 == records.size());
        end = records[i].offset + records[i].length;
    }
    return 0;
}
