// Data-file passwords: the "EXT" dictionary entry, its checksum check at open
// and ORK_SetPswd.
#pragma once

#include "core.h"

#include <memory>

namespace orx {

// Copies item `item` (the name is item 1) of the dictionary entry named
// `name` into out. Returns its length; -2 when it is longer than size (size
// bytes copied); -1 when no entry has that name or it has fewer items.
int32_t LookupDictionaryItem(Handle &h, const char *name, int item, uint8_t *out, int32_t size);

// Checks the password given at open against the file's "EXT" entry, with the
// file's four identity bytes. Sets the handle's access bits, read-only mode
// bit and cipher as the entry says. Returns 0, or 31 when the open must fail.
int32_t CheckFilePassword(Handle &h, const char *password, int32_t length, const uint8_t identity[4]);

// The checksum the "EXT" entry's item 4 must hold for password item `item`.
uint16_t PasswordChecksum(const uint8_t *item, uint8_t itemLength, const uint8_t identity[4]);

// The cipher that dictionary record `record` (its contents) sets up: null
// unless it is the "EXT" entry with a password of an enciphering mode whose
// checksum matches the file identity.
std::unique_ptr<CipherState> CipherOfEntry(const uint8_t *record, int32_t length, const uint8_t identity[4]);

} // namespace orx
