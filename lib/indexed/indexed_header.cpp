/*
 * Decodes and encodes the 20-byte header of an indexed file and works out where its fixed-length
 * records lie. Decoding checks the size, then the magic, then reads big-endian numbers at fixed
 * offsets: length at 8, limit at 10, count at 14, flags at 18 and separator at 19. Encoding writes
 * the same layout. IndexedRecordOffset and IndexedAddressableRecords share the 2 GiB bound.
 */
#include "indexed_header.h"

#include "keyed/keyed.h"

#include <cstring>

namespace orx {

using keyed::Get16;
using keyed::Get32;
using keyed::Put16;
using keyed::Put32;

bool IsIndexedMagic(const char magic[8]) {
    return std::memcmp(magic, "[Orxind]", 8) == 0 || std::memcmp(magic, "[Lemind]", 8) == 0;
}

IndexedHeaderStatus DecodeIndexedHeader(const uint8_t *bytes, size_t size, IndexedHeader &out) {
    if (!bytes || size < kIndexedHeaderSize)
        return IndexedHeaderStatus::TooShort;
    if (!IsIndexedMagic(reinterpret_cast<const char *>(bytes)))
        return IndexedHeaderStatus::BadMagic;
    // The header is decoded into a local, so a ZeroLength result leaves out as the caller passed
    // it.
    IndexedHeader header;
    std::memcpy(header.magic, bytes, 8);
    header.recordLength = Get16(bytes + 8);
    header.recordLimit = Get32(bytes + 10);
    header.recordCount = Get32(bytes + 14);
    header.flags = bytes[18];
    header.separatorByte = bytes[19];
    if (header.recordLength == 0)
        return IndexedHeaderStatus::ZeroLength;
    out = header;
    return IndexedHeaderStatus::Ok;
}

void EncodeIndexedHeader(const IndexedHeader &header, uint8_t out[kIndexedHeaderSize]) {
    std::memcpy(out, header.magic, 8);
    Put16(out + 8, header.recordLength);
    Put32(out + 10, header.recordLimit);
    Put32(out + 14, header.recordCount);
    out[18] = header.flags;
    out[19] = header.separatorByte;
}

int32_t SeparatorOf(const IndexedHeader &header) {
    // The no-separator bit is tested first, so it wins when both flag bits are set.
    if (header.flags & kIndexedFlagNoSeparator)
        return kIndexedNoSeparator;
    if (header.flags & kIndexedFlagSeparator)
        return header.separatorByte;
    return kIndexedDefaultSeparator;
}

int64_t IndexedRecordOffset(uint16_t recordLength, int64_t n) {
    // For example, L = 100 allows (0x80000000 - 512) / 100 = 21474831 records. So n = 21474830 is
    // the last one, at offset 512 + 2147483000.
    if (n < 0 || recordLength == 0 || n >= IndexedAddressableRecords(recordLength))
        return -1;
    return kIndexedFirstRecord + n * recordLength;
}

int64_t IndexedAddressableRecords(uint16_t recordLength) {
    if (recordLength == 0)
        return 0;
    return (kIndexedAddressLimit - kIndexedFirstRecord) / recordLength;
}

} // namespace orx
