/*
 * Sends record data block-coded when that is no longer than the raw bytes and raw otherwise, and
 * reads either form back into a caller's buffer.
 */
#include "record_data.h"

#include "block_code.h"
#include "field_io.h"

#include <vector>

namespace orx::wire {

void PutRecordData(FrameWriter &out, const uint8_t *data, size_t length, size_t rawLength) {
    std::vector<uint8_t> encoded;
    if (EncodeBlock(data, length, &encoded)) {
        // The encoded size goes out twice, as C and as the count: 1000 zero bytes become int32 6,
        // int32 6 and six code bytes.
        out.Int32(static_cast<int32_t>(encoded.size()));
        out.Counted(encoded.data(), encoded.size());
    } else {
        out.Int32(kRawData);
        out.Counted(data, rawLength);
    }
}

size_t ReadRecordData(FrameReader &in, uint8_t *out, size_t capacity) {
    const int32_t encodedLength = in.Int32();
    if (encodedLength == kRawData)
        return in.CountedInto(out, capacity);
    if (encodedLength < 0)
        throw MalformedFrame("negative encoded length");
    const uint8_t *encoded = nullptr;
    const size_t count = in.Counted(kAnyRoom, &encoded, encodedLength);
    const int64_t made = DecodeBlock(encoded, count, out, capacity);
    if (made < 0)
        throw MalformedFrame("record data does not decode within its buffer");
    return static_cast<size_t>(made);
}

} // namespace orx::wire
