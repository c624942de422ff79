// Any bytes as a VIZER request payload and as encoded record data: the
// decoders either read fields within the payload or refuse it, and the
// block decoder never writes past its buffer.
#include "helpers/wire_requests.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    orx::wire::FrameWriter out;
    try {
        orx::test::ReencodeRequest(data, size, &out);
    } catch (const orx::wire::MalformedFrame &) {
    }
    if (size > 0) {
        std::vector<uint8_t> buffer(data[0] * 8u);
        orx::wire::DecodeBlock(data + 1, size - 1, buffer.data(), buffer.size());
    }
    return 0;
}
