// The 20-byte header of an indexed file and where its records lie.
// Pure byte work with bound checks; the driver and the tools' face share it.
#pragma once

#include "face.h" // IndexedAddressableRecords

#include <cstddef>
#include <cstdint>

namespace orx {

constexpr size_t kIndexedHeaderSize = 20;
constexpr int64_t kIndexedFirstRecord = 512; // record 0 starts here
constexpr size_t kIndexedKeyDigits = 8;      // the "key": the record number in eight digits

// Header flag bits (byte 18).
constexpr uint8_t kIndexedFlagSeparator = 0x08;   // byte 19 is the field separator
constexpr uint8_t kIndexedFlagNoSeparator = 0x10; // the records have no field separator

constexpr int32_t kIndexedDefaultSeparator = 0x8A;
constexpr int32_t kIndexedNoSeparator = -1; // what flag 0x10 gives, as in the keyed formats

// Records must end at or below 2 GiB: the original runtime seeks with 32-bit
// signed offsets, and record locks lie at offset + 0x80000000,
// which only stays beyond the data while offsets are below 2^31.
constexpr int64_t kIndexedAddressLimit = 0x80000000LL;

struct IndexedHeader {
    char magic[8] = {'[', 'O', 'r', 'x', 'i', 'n', 'd', ']'};
    uint16_t recordLength = 0; // L
    uint32_t recordLimit = 0;  // 0 = no limit
    uint32_t recordCount = 0;
    uint8_t flags = 0;
    uint8_t separatorByte = 0; // meaningful with kIndexedFlagSeparator
};

enum class IndexedHeaderStatus {
    Ok,
    TooShort,     // fewer than 20 bytes
    BadMagic,     // neither "[Orxind]" nor "[Lemind]"
    ZeroLength,   // record length 0
};

// True for the two magic texts of indexed files.
bool IsIndexedMagic(const char magic[8]);

// Decodes the header from the first size bytes of a file. out is filled only
// when the result is Ok.
IndexedHeaderStatus DecodeIndexedHeader(const uint8_t *bytes, size_t size, IndexedHeader &out);

// Encodes the 20 header bytes (big-endian numbers).
void EncodeIndexedHeader(const IndexedHeader &header, uint8_t out[kIndexedHeaderSize]);

// The field separator: byte 19 with flag 0x08, none (-1) with flag 0x10
// (which wins, as in the keyed formats), else 0x8A.
int32_t SeparatorOf(const IndexedHeader &header);

// Offset of record n for record length L, or -1 when n is negative, L is 0,
// or the record would not end at or below kIndexedAddressLimit.
int64_t IndexedRecordOffset(uint16_t recordLength, int64_t n);

} // namespace orx
