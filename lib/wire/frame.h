// VIZER frames: a 4-byte big-endian payload length, then the payload. A
// writer appends fields in their wire encodings; a reader takes them in
// order and never reads past the payload or fills more than the room it is
// given: a count that does not fit ends the exchange with MalformedFrame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orx::wire {

// A frame that cannot be what its sender meant: a negative count, a count
// past the payload, a length word that disagrees with its field. The
// connection that sent it is finished.
class MalformedFrame : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A well-formed field longer than the receiver's room for it: the request
// is refused (error 7) and the connection goes on.
class FieldTooLong : public MalformedFrame {
  public:
    using MalformedFrame::MalformedFrame;
};

constexpr size_t kLengthPrefix = 4;

class FrameWriter {
  public:
    FrameWriter() { Start(); }
    // Empties the buffer and reserves the length prefix.
    void Start();

    void Int32(int32_t value);
    void Int16(int16_t value);
    void Byte(uint8_t value);
    // "T" or "F".
    void Flag(bool value);
    // int32 N, then N bytes.
    void Counted(const void *bytes, size_t length);
    // A counted field of the text and its terminating NUL.
    void String(const std::string &text);
    // int16 1 and a string field, or int16 0 alone for an empty text.
    void OptionalString(const std::string &text);
    // int32 N, then (when N >= 1) a counted field of the N bytes without NUL.
    void DoubledString(const std::string &text);
    void Raw(const void *bytes, size_t length);

    // Writes the payload length into the prefix; the whole buffer is the
    // frame to send.
    const std::vector<uint8_t> &Finish();
    size_t PayloadLength() const { return bytes_.size() - kLengthPrefix; }

  private:
    std::vector<uint8_t> bytes_;
};

// Reads the fields of one payload. The payload must outlive the reader.
class FrameReader {
  public:
    FrameReader(const uint8_t *payload, size_t length) : at_(payload), end_(payload + length) {}

    int32_t Int32();
    int16_t Int16();
    uint8_t Byte();
    bool Flag();
    // A counted field whose count must fit the bytes left and `room`, and
    // equal `announced` when that is not negative; the bytes stay in the
    // payload. Returns their count.
    size_t Counted(size_t room, const uint8_t **bytes, int64_t announced = -1);
    // A counted field copied into room bytes at `out`.
    size_t CountedInto(void *out, size_t room);
    // A string field of at most `room` bytes with its NUL; the text stops at
    // the first NUL (a field without one is taken whole).
    std::string String(size_t room);
    std::string OptionalString(size_t room);
    std::string DoubledString(size_t room);

    size_t Left() const { return static_cast<size_t>(end_ - at_); }
    const uint8_t *Position() const { return at_; }
    void Skip(size_t length);

  private:
    const uint8_t *Take(size_t length);

    const uint8_t *at_;
    const uint8_t *end_;
};

// The payload length a prefix announces.
uint32_t PayloadLength(const uint8_t prefix[kLengthPrefix]);

} // namespace orx::wire
