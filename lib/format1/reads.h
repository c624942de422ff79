// The slots of the format-1 driver and the raw walk.
#pragma once

#include "format1.h"

namespace orx::f1 {

int32_t ReadSlot(Format1Handle &h, void *buffer, int32_t size, int32_t mode, int32_t offset, int32_t address);
int32_t SeekSlot(Format1Handle &h, const uint8_t *key, int32_t length, int32_t keyNumber);
int32_t SetPosSlot(Format1Handle &h, int32_t position);
int32_t GetPosSlot(Format1Handle &h);
int32_t GetKeySlot(Format1Handle &h, void *buffer, int32_t size, int32_t keyNumber);
int32_t KeyAdjustSlot(Format1Handle &h, uint8_t *key, int32_t length, int32_t keyNumber);
int32_t RawReadModeSlot(Format1Handle &h, int32_t on);
int32_t WriteSlot(Format1Handle &h, const uint8_t *data, int32_t length, const uint8_t *key, int32_t keyLength,
                  int32_t mode, int32_t offset);
int32_t RemoveSlot(Format1Handle &h, const uint8_t *key, int32_t keyLength, int32_t sequence);

// Steps through the data blocks in physical order (delta -1, 0 or +1 from
// the saved record address) and reads the record found.
void RawWalk(Format1Handle &h, int delta);

// Makes the key entry at (leaf, index) the current key value; false when
// there is no such entry.
bool PositionOnLeafEntry(Format1Handle &h, uint32_t leaf, int index);

// Moves the saved position to the entry of key `key` with this value that
// belongs to the saved record, when there is one; false when there is none
// (the position then stays).
bool ResynchronisePosition(Format1Handle &h, int key, const uint8_t *value);

} // namespace orx::f1
