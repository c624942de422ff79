// Reading ahead of a scan: records in key order lie at random places in the
// file, so each step would wait for its record's bytes to come from memory.
// The step asks for the records a few entries further along its leaf
// instead, and they arrive while the caller works on the ones before.
#include "format2.h"

#include "data_block.h"

#include <algorithm>

namespace orx::f2 {
namespace {

constexpr int kReadAheadDistance = 4; // records ahead of a scan

} // namespace

void ReadAhead(Format2Handle &h, const KeyPosition &at, int direction) {
    File &file = h.file();
    if (!file.view || !file.readsFromView || file.Ciphered() || file.cipherChanging || direction == 0)
        return;
    const uint32_t blockSize = file.layout.blockSize;
    const keyed::TreeShape &shape = h.tree->Shape();
    const uint8_t *leaf = h.tree->LeafImage();
    if (!leaf || leaf[0] != kKeyNodeBlock)
        return;
    const int count = std::min<int>(leaf[kBlockCount], shape.capacity);
    auto recordAt = [&](int index) -> uint32_t {
        if (index < 0 || index >= count)
            return 0;
        return keyed::RecordAddressOf(keyed::EntryPointer(leaf + kBlockHeader + index * shape.entryWidth));
    };
    // Where a record's data block lies in the view, or -1. A block this
    // process has changed reads from the cache; its old image in the view
    // still tells roughly where the piece lies, which is all a hint needs.
    auto blockOffset = [&](uint32_t address) -> int64_t {
        const uint32_t physical = GlancePhysical(file, address >> 8);
        return physical ? int64_t(physical) * blockSize : -1;
    };
    const int index = at.index;
    // A piece is found through its block's slot table: slot entries are
    // asked for twice as far ahead, so that the entry is here to say where
    // the piece lies when the piece's turn comes.
    if (const uint32_t far = recordAt(index + 2 * kReadAheadDistance * direction)) {
        const int64_t offset = blockOffset(far);
        if (offset >= 0)
            file.view->Prefetch(offset + kBlockHeader + 2 * (far & 0xFF), 2);
    }
    if (const uint32_t next = recordAt(index + kReadAheadDistance * direction)) {
        const int64_t offset = blockOffset(next);
        const uint8_t *block = offset >= 0 ? file.view->Covered(offset, blockSize) : nullptr;
        if (!block)
            return;
        const uint32_t piece = keyed::Get16(block + kBlockHeader + 2 * (next & 0xFF));
        const uint32_t end = DataAreaEnd(blockSize);
        if (piece < end)
            file.view->Prefetch(offset + kBlockHeader + piece, std::min<uint32_t>(end - piece, 128));
    }
}

} // namespace orx::f2
