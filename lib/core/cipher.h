// The block cipher of password-protected files: a byte substitution mixed
// with an 8-byte running state. Every range starts again from the stored
// initial state, so blocks can be read and written independently.
#pragma once

#include "core.h"

namespace orx {

// Builds the cipher from a file's stored password bytes (each character
// XOR 0x6B). A first stored byte of 0 means no cipher (start index -1).
void SetUpCipher(CipherState &cipher, const uint8_t *storedPassword, size_t length);

void Encipher(const CipherState &cipher, uint8_t *data, size_t length);
void Decipher(const CipherState &cipher, uint8_t *data, size_t length);

} // namespace orx
