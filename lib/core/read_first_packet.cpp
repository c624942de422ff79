/*
 * Turns a first restricted read's packet into a ReadFirstRequest: a 16-bit condition count, each
 * condition's six numbers and counted value, then the key length, key number and key bytes.
 * PacketReader hands them out front to back and refuses any read longer than what is left, so a
 * short packet gives error 7 instead of a read past its end.
 */
#include "read_first_packet.h"

#include "errors.h"

#include "keyed/keyed.h"

namespace orx {
namespace {

// Reads the packet front to back; every read checks what is left first.
class PacketReader {
  public:
    // A null packet counts as empty, so its first read fails.
    PacketReader(const uint8_t *bytes, size_t length) : bytes_(bytes), left_(bytes ? length : 0) {}

    bool Number(uint16_t &value) {
        if (left_ < 2)
            return false;
        value = keyed::Get16(bytes_);
        Skip(2);
        return true;
    }

    bool Bytes(size_t count, const uint8_t *&start) {
        if (left_ < count)
            return false;
        start = bytes_;
        Skip(count);
        return true;
    }

  private:
    void Skip(size_t count) {
        bytes_ += count;
        left_ -= count;
    }

    const uint8_t *bytes_;
    size_t left_;
};

} // namespace

int32_t ParseReadFirstPacket(const uint8_t *packet, size_t length, ReadFirstRequest &request) {
    request = ReadFirstRequest{};
    PacketReader reader(packet, length);
    uint16_t count;
    if (!reader.Number(count) || count > kRestrictionSlots)
        return kErrLength;
    for (int i = 0; i < count; ++i) {
        PacketRestriction &r = request.restrictions[i];
        if (!reader.Number(r.field) || !reader.Number(r.offset) || !reader.Number(r.maxLength) ||
            !reader.Number(r.op) || !reader.Number(r.decimals) || !reader.Number(r.valueLength) ||
            !reader.Bytes(r.valueLength, r.value))
            return kErrLength;
    }
    // The count is stored only after every condition parsed, so a refused packet leaves it 0.
    request.count = count;
    if (!reader.Number(request.keyLength) || !reader.Number(request.keyNumber) ||
        !reader.Bytes(request.keyLength, request.key))
        return kErrLength;
    return 0;
}

} // namespace orx
