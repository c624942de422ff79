/*
 * Run-length codes a byte block and decodes it again. A code byte below 0x80 is a literal count
 * followed by that many bytes, 0x80 + n repeats the next byte n times, and 0xF0 with operand k
 * stands for 111 + k zeros. EncodeBlock sends runs of three or more equal bytes through EncodeRun
 * and everything else as literals, all via BoundedOutput, which fails the whole encoding once the
 * output would outgrow the input.
 */
#include "block_code.h"

#include <algorithm>
#include <cstring>

namespace orx::wire {

namespace {

constexpr size_t kMaxLiteral = 127;
// 111 keeps the highest repeat code, 0x80 + 111 = 0xEF, just below the zero-run code 0xF0.
constexpr size_t kMaxRepeat = 111;
constexpr uint8_t kRepeat = 0x80;
constexpr uint8_t kZeroRun = 0xF0;
constexpr size_t kMaxZeroRun = kMaxRepeat + 255;

bool StartsRun(const uint8_t *p, size_t left) { return left >= 3 && p[0] == p[1] && p[1] == p[2]; }

// Appends codes to an output that may not grow beyond `limit` bytes.
class BoundedOutput {
  public:
    BoundedOutput(std::vector<uint8_t> *out, size_t limit) : out_(out), limit_(limit) {}
    bool Put(uint8_t code, const uint8_t *bytes, size_t count) {
        // The check comes before any byte is written, and an output exactly as long as the input
        // still passes.
        if (out_->size() + 1 + count > limit_)
            return false;
        out_->push_back(code);
        out_->insert(out_->end(), bytes, bytes + count);
        return true;
    }
    bool Repeat(size_t count, uint8_t value) { return Put(static_cast<uint8_t>(kRepeat + count), &value, 1); }

  private:
    std::vector<uint8_t> *out_;
    size_t limit_;
};

// A run of 1000 zeros becomes F0 FF, F0 FF, F0 9D (366 + 366 + 268), six bytes in all, while a run
// of 250 sevens becomes repeats of 111, 111 and 28.
bool EncodeRun(BoundedOutput &out, uint8_t value, size_t run) {
    if (value == 0) {
        while (run > kMaxRepeat) {
            const size_t zeros = std::min(run, kMaxZeroRun);
            const uint8_t count = static_cast<uint8_t>(zeros - kMaxRepeat);
            if (!out.Put(kZeroRun, &count, 1))
                return false;
            run -= zeros;
        }
    } else {
        while (run > kMaxRepeat) {
            if (!out.Repeat(kMaxRepeat, value))
                return false;
            run -= kMaxRepeat;
        }
    }
    return run == 0 || out.Repeat(run, value);
}

} // namespace

bool EncodeBlock(const uint8_t *input, size_t length, std::vector<uint8_t> *out) {
    out->clear();
    BoundedOutput codes(out, length);
    size_t at = 0;
    while (at < length) {
        if (StartsRun(input + at, length - at)) {
            size_t run = 3;
            while (at + run < length && input[at + run] == input[at])
                ++run;
            if (!EncodeRun(codes, input[at], run))
                return false;
            at += run;
            continue;
        }
        // A literal never looks at the last two bytes: they go out one by
        // one unless a run takes them.
        size_t count = 0;
        while (count < kMaxLiteral && at + count + 2 < length && !StartsRun(input + at + count, length - at - count))
            ++count;
        // When two or fewer bytes are left, the loop takes none, so a single byte goes out as a
        // literal of 1.
        count = std::max<size_t>(count, 1);
        if (!codes.Put(static_cast<uint8_t>(count), input + at, count))
            return false;
        at += count;
    }
    return true;
}

int64_t DecodeBlock(const uint8_t *input, size_t length, uint8_t *out, size_t capacity) {
    size_t in = 0, made = 0;
    while (in < length) {
        const uint8_t code = input[in++];
        if (code > kZeroRun)
            return -1;
        if (code < kRepeat) {
            // Both tests compare against what is left (input not yet read, output room not yet
            // filled), so neither can wrap.
            if (code > length - in || code > capacity - made)
                return -1;
            if (code != 0)
                std::memcpy(out + made, input + in, code);
            in += code, made += code;
            continue;
        }
        // Repeat and zero-run codes need their operand byte.
        if (in == length)
            return -1;
        const uint8_t operand = input[in++];
        const size_t count = code == kZeroRun ? kMaxRepeat + operand : size_t(code - kRepeat);
        const uint8_t value = code == kZeroRun ? 0 : operand;
        if (count > capacity - made)
            return -1;
        if (count != 0)
            std::memset(out + made, value, count);
        made += count;
    }
    return static_cast<int64_t>(made);
}

} // namespace orx::wire
