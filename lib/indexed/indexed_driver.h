// The indexed-file driver's handle and file control block: fixed-length
// records numbered from 0, reached by record number; the "key" is that number
// in eight decimal digits.
#pragma once

#include "indexed_header.h"

#include "core/core.h"
#include "core/open.h"

#include <memory>

namespace orx {

// The file control block of an indexed file; never shared between handles.
struct IndexedFileControlBlock : FileControlBlock {
    uint16_t recordLength = 0; // L, also the maximum data length
    uint32_t recordLimit = 0;  // 0 = no limit
    uint32_t recordCount = 0;  // as read at open or updated by this handle's writes
    int32_t separator = kIndexedDefaultSeparator;
};

// Key buffer: the current record number as eight digits, then the flag byte.
constexpr size_t kIndexedKeyBufferLength = kIndexedKeyDigits + 1;
constexpr uint8_t kIndexedKeyFlag = 0xFF;

struct IndexedHandle : Handle {
    int32_t current = 0; // current record number
    uint8_t key[kIndexedKeyBufferLength] = {'0', '0', '0', '0', '0', '0', '0', '0', kIndexedKeyFlag};
    std::unique_ptr<uint8_t[]> record; // L bytes
    std::unique_ptr<IndexedFileControlBlock> ownBlock;

    IndexedFileControlBlock &block() { return *ownBlock; }
    const IndexedFileControlBlock &block() const { return *ownBlock; }
};

inline IndexedHandle &Indexed(Handle &h) { return static_cast<IndexedHandle &>(h); }
inline const IndexedHandle &Indexed(const Handle &h) { return static_cast<const IndexedHandle &>(h); }

const Driver &TheIndexedDriver();

Handle *OpenIndexed(const OpenRequest &request);

// The header as the file holds it now (another process may have appended);
// raises 29 when it cannot be read or no longer matches the open file.
IndexedHeader ReadHeaderNow(IndexedHandle &h);

} // namespace orx
