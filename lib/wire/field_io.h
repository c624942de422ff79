// The two directions of a request's fields. Each request shape describes its
// fields once, as a template over one of these: FieldWriter appends the
// values to a frame, FieldReader fills them from a payload. Lengths that
// travel ahead of their bytes are taken from the bytes when writing and
// returned as read when reading, so that one description serves both ends.
#pragma once

#include "frame.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orx::wire {

using Bytes = std::vector<uint8_t>;

// No room of its own: the bytes left in the payload bound the field.
constexpr size_t kAnyRoom = SIZE_MAX;

class FieldWriter {
  public:
    explicit FieldWriter(FrameWriter &out) : out_(out) {}

    void Int32(int32_t &value) { out_.Int32(value); }
    void Int16(int16_t &value) { out_.Int16(value); }
    void Byte(uint8_t &value) { out_.Byte(value); }
    void Flag(bool &value) { out_.Flag(value); }
    // 1 for true, 0 for false.
    void ByteFlag(bool &value) { out_.Byte(value ? 1 : 0); }
    void String(std::string &text, size_t) { out_.String(text); }
    void OptionalString(std::string &text, size_t) { out_.OptionalString(text); }
    void DoubledString(std::string &text, size_t) { out_.DoubledString(text); }
    // The remaining payload, as it stands.
    void Rest(Bytes &bytes) { out_.Raw(bytes.data(), bytes.size()); }

    // A length word of 32, 16 or 8 bits ahead of `bytes`.
    int32_t Length32(const Bytes &bytes) { return Announce(bytes.size(), 4); }
    int32_t Length16(const Bytes &bytes) { return Announce(bytes.size(), 2); }
    int32_t Length8(const Bytes &bytes) { return Announce(bytes.size(), 1); }
    int32_t Length32(const std::string &text) { return Announce(text.size(), 4); }

    // The counted field of bytes announced by `length`, always present.
    void Counted(Bytes &bytes, int32_t) { out_.Counted(bytes.data(), bytes.size()); }
    // Present only when the announced length is above 0.
    void CountedWhenAny(Bytes &bytes, int32_t length, size_t = kAnyRoom) {
        if (length > 0)
            out_.Counted(bytes.data(), bytes.size());
    }
    // A counted field of `length` bytes whose content the receiver ignores.
    void Filler(int32_t length) {
        const Bytes zeros(length > 0 ? size_t(length) : 0);
        out_.Counted(zeros.data(), zeros.size());
    }

  private:
    int32_t Announce(size_t length, int width) {
        const auto value = static_cast<int32_t>(length);
        if (width == 4)
            out_.Int32(value);
        else if (width == 2)
            out_.Int16(static_cast<int16_t>(value));
        else
            out_.Byte(static_cast<uint8_t>(value));
        return value;
    }

    FrameWriter &out_;
};

class FieldReader {
  public:
    explicit FieldReader(FrameReader &in) : in_(in) {}

    void Int32(int32_t &value) { value = in_.Int32(); }
    void Int16(int16_t &value) { value = in_.Int16(); }
    void Byte(uint8_t &value) { value = in_.Byte(); }
    void Flag(bool &value) { value = in_.Flag(); }
    void ByteFlag(bool &value) { value = in_.Byte() == 1; }
    void String(std::string &text, size_t room) { text = in_.String(room); }
    void OptionalString(std::string &text, size_t room) { text = in_.OptionalString(room); }
    void DoubledString(std::string &text, size_t room) { text = in_.DoubledString(room); }
    void Rest(Bytes &bytes) {
        bytes.assign(in_.Position(), in_.Position() + in_.Left());
        in_.Skip(in_.Left());
    }

    // Lengths announced ahead of their fields are never negative.
    int32_t Length32(const Bytes &) { return Announced(in_.Int32()); }
    int32_t Length16(const Bytes &) { return Announced(in_.Int16()); }
    int32_t Length8(const Bytes &) { return in_.Byte(); }
    int32_t Length32(const std::string &) { return Announced(in_.Int32()); }

    void Counted(Bytes &bytes, int32_t length) { Take(bytes, length, kAnyRoom); }
    void CountedWhenAny(Bytes &bytes, int32_t length, size_t room = kAnyRoom) {
        if (length > 0)
            Take(bytes, length, room);
    }
    void Filler(int32_t length) {
        const uint8_t *ignored = nullptr;
        in_.Counted(kAnyRoom, &ignored, Announced(length));
    }

  private:
    static int32_t Announced(int32_t length) {
        if (length < 0)
            throw MalformedFrame("negative length");
        return length;
    }
    void Take(Bytes &bytes, int32_t length, size_t room) {
        const uint8_t *start = nullptr;
        const size_t count = in_.Counted(room, &start, length);
        bytes.assign(start, start + count);
    }

    FrameReader &in_;
};

} // namespace orx::wire
