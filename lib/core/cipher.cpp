/*
 * Builds a protected file's cipher once, then enciphers or deciphers byte ranges with it; the
 * range functions only read the built state. Within a range, each byte's output depends on the
 * bytes before it through the running state and index.
 */
#include "cipher.h"

#include <cstring>
#include <utility>

namespace orx {
namespace {

// Built-in constants: every build that shares files must keep them.
const char kKeyText[] = "Orx1kEy!9"; // nine non-zero bytes and the NUL
const uint8_t kInitialState[8] = {0x4F, 0x52, 0x58, 0x49, 0x4F, 0x21, 0x5A, 0x17};
static_assert(sizeof kKeyText == 10, "the key text is nine bytes and a NUL");

} // namespace

void SetUpCipher(CipherState &cipher, const uint8_t *storedPassword, size_t length) {
    // length is tested first, so an empty password reads no byte. Beyond this test, the stored
    // bytes do not shape the state.
    if (length == 0 || storedPassword[0] == 0) {
        cipher.startIndex = -1;
        return;
    }
    std::memcpy(cipher.initialState, kInitialState, sizeof kInitialState);
    cipher.mix = 0;
    size_t keyPosition = 0;
    // Thirty-two key bytes cycle through the nine characters. Byte i alters state slot i % 8 by
    // XOR, addition or subtraction as i % 3 is 0, 1 or 2.
    for (int i = 0; i < 32; ++i) {
        if (kKeyText[keyPosition] == '\0')
            keyPosition = 0;
        uint8_t c = static_cast<uint8_t>(kKeyText[keyPosition++]);
        cipher.mix ^= c;
        uint8_t &s = cipher.initialState[i % 8];
        switch (i % 3) {
        case 0:
            s ^= c;
            break;
        case 1:
            s = static_cast<uint8_t>(s + c);
            break;
        default:
            s = static_cast<uint8_t>(s - c);
            break;
        }
    }
    // A sum of three bytes modulo 8 lies in 0..7, so a set-up cipher never has the -1 that marks
    // none.
    cipher.startIndex = (cipher.initialState[1] + cipher.initialState[2] + cipher.initialState[3]) % 8;
    for (int i = 0; i < 256; ++i)
        cipher.substitution[i] = static_cast<uint8_t>(i);
    uint32_t x = cipher.mix;
    for (uint32_t i = 0; i < 256; ++i) {
        std::swap(cipher.substitution[i], cipher.substitution[((x + i) * 23) % 256]);
        x = (x * 57) % (1u << 23);
    }
    for (int i = 0; i < 256; ++i)
        cipher.inverse[cipher.substitution[i]] = static_cast<uint8_t>(i);
}

void Encipher(const CipherState &cipher, uint8_t *data, size_t length) {
    if (cipher.startIndex < 0)
        return;
    uint8_t state[8];
    std::memcpy(state, cipher.initialState, sizeof state);
    unsigned index = static_cast<unsigned>(cipher.startIndex);
    for (size_t i = 0; i < length; ++i) {
        uint8_t s = cipher.substitution[data[i]];
        state[index] ^= s;
        data[i] = cipher.mix ^ state[index];
        index = (state[s % 8] + s) % 8;
    }
}

void Decipher(const CipherState &cipher, uint8_t *data, size_t length) {
    if (cipher.startIndex < 0)
        return;
    uint8_t state[8];
    std::memcpy(state, cipher.initialState, sizeof state);
    unsigned index = static_cast<unsigned>(cipher.startIndex);
    for (size_t i = 0; i < length; ++i) {
        // The cipher byte was mix XOR the updated slot, so XOR with mix and the old slot gives
        // back the substituted byte. This keeps state and index in step with Encipher.
        uint8_t t = cipher.mix ^ data[i] ^ state[index];
        state[index] ^= t;
        data[i] = cipher.inverse[t];
        index = (state[t % 8] + t) % 8;
    }
}

} // namespace orx
