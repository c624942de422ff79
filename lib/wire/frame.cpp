/*
 * Encodes and decodes the fields of a frame. FrameWriter appends big-endian integers and counted
 * fields to one buffer that starts with a zeroed 4-byte prefix, and Finish fills that prefix with
 * the payload length. FrameReader walks a payload through Take, the only place its cursor moves,
 * so every read is bounds-checked. Counted fields are checked against the payload, then an
 * announced length, then the caller's room.
 */
#include "frame.h"

#include <cstring>

namespace orx::wire {

namespace {

// Most significant byte first: int32 0x01020304 goes out as 01 02 03 04, and int16 -2 as FF FE.
void PutBigEndian(std::vector<uint8_t> &out, uint32_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(value >> shift));
}

uint32_t GetBigEndian(const uint8_t *p, int width) {
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | p[i];
    return value;
}

// Counts travel as int32; nothing this codec sends is longer.
int32_t CountOf(size_t length) {
    // Throws std::length_error rather than MalformedFrame, since only writing reaches this limit.
    if (length > INT32_MAX)
        throw std::length_error("field too long for a frame");
    return static_cast<int32_t>(length);
}

} // namespace

void FrameWriter::Start() { bytes_.assign(kLengthPrefix, 0); }

void FrameWriter::Int32(int32_t value) { PutBigEndian(bytes_, static_cast<uint32_t>(value), 4); }
void FrameWriter::Int16(int16_t value) { PutBigEndian(bytes_, static_cast<uint16_t>(value), 2); }
void FrameWriter::Byte(uint8_t value) { bytes_.push_back(value); }
void FrameWriter::Flag(bool value) { bytes_.push_back(value ? 'T' : 'F'); }

void FrameWriter::Raw(const void *bytes, size_t length) {
    const auto *p = static_cast<const uint8_t *>(bytes);
    bytes_.insert(bytes_.end(), p, p + length);
}

void FrameWriter::Counted(const void *bytes, size_t length) {
    Int32(CountOf(length));
    Raw(bytes, length);
}

// The count includes the NUL: "ab" goes out as 00 00 00 03 'a' 'b' 00.
void FrameWriter::String(const std::string &text) { Counted(text.c_str(), text.size() + 1); }

void FrameWriter::OptionalString(const std::string &text) {
    Int16(text.empty() ? 0 : 1);
    if (!text.empty())
        String(text);
}

void FrameWriter::DoubledString(const std::string &text) {
    // For a non-empty text the count appears twice: "ab" is 00 00 00 02 00 00 00 02 'a' 'b', while
    // an empty text is the first word alone.
    Int32(CountOf(text.size()));
    if (!text.empty())
        Counted(text.data(), text.size());
}

const std::vector<uint8_t> &FrameWriter::Finish() {
    const uint32_t length = static_cast<uint32_t>(PayloadLength());
    for (int i = 0; i < 4; ++i)
        bytes_[i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    return bytes_;
}

uint32_t PayloadLength(const uint8_t prefix[kLengthPrefix]) { return GetBigEndian(prefix, 4); }

const uint8_t *FrameReader::Take(size_t length) {
    // On failure the cursor stays where it was.
    if (length > Left())
        throw MalformedFrame("field past the end of the frame");
    const uint8_t *start = at_;
    at_ += length;
    return start;
}

void FrameReader::Skip(size_t length) { Take(length); }

int32_t FrameReader::Int32() { return static_cast<int32_t>(GetBigEndian(Take(4), 4)); }
int16_t FrameReader::Int16() { return static_cast<int16_t>(GetBigEndian(Take(2), 2)); }
uint8_t FrameReader::Byte() { return *Take(1); }
// Any byte other than 'T' reads as false.
bool FrameReader::Flag() { return Byte() == 'T'; }

size_t FrameReader::Counted(size_t room, const uint8_t **bytes, int64_t announced) {
    const int32_t count = Int32();
    // A negative or out-of-payload count is rejected as malformed before room is looked at, so
    // FieldTooLong comes only for a field that is really there; it leaves the cursor just past the
    // count word, with the field's bytes not taken.
    if (count < 0 || static_cast<size_t>(count) > Left())
        throw MalformedFrame("counted field past the end of the frame");
    if (announced >= 0 && count != announced)
        throw MalformedFrame("length word differs from its field");
    if (static_cast<size_t>(count) > room)
        throw FieldTooLong("counted field larger than its room");
    *bytes = Take(static_cast<size_t>(count));
    return static_cast<size_t>(count);
}

size_t FrameReader::CountedInto(void *out, size_t room) {
    const uint8_t *bytes = nullptr;
    const size_t count = Counted(room, &bytes);
    if (count != 0)
        std::memcpy(out, bytes, count);
    return count;
}

std::string FrameReader::String(size_t room) {
    const uint8_t *bytes = nullptr;
    const size_t count = Counted(room, &bytes);
    const void *nul = count ? std::memchr(bytes, 0, count) : nullptr;
    const size_t length = nul ? static_cast<size_t>(static_cast<const uint8_t *>(nul) - bytes) : count;
    return std::string(reinterpret_cast<const char *>(bytes), length);
}

std::string FrameReader::OptionalString(size_t room) {
    switch (Int16()) {
    case 0:
        return std::string();
    case 1:
        return String(room);
    default:
        throw MalformedFrame("presence word neither 0 nor 1");
    }
}

std::string FrameReader::DoubledString(size_t room) {
    const int32_t announced = Int32();
    // A zero or negative word gives an empty text, and no counted field is read, matching what
    // DoubledString writes for an empty text.
    if (announced <= 0)
        return std::string();
    const uint8_t *bytes = nullptr;
    const size_t count = Counted(room, &bytes, announced);
    return std::string(reinterpret_cast<const char *>(bytes), count);
}

} // namespace orx::wire
