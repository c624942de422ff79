// The leaf cursor: sequential reads step inside the leaf they stand on from
// the bytes they found it in, and ask for the next records' bytes early.
#include "format1.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {
namespace {

constexpr int kPrefetchDistance = 4; // records ahead of a scan

bool CursorHolds(const Format1Handle &h) { return StillHeld(h.file(), h.cursor.leaf) && h.cursor.at == h.saved; }

const uint8_t *EntryAt(const Format1Handle &h, int index) {
    return h.cursor.leaf.bytes + kNodeHeader + index * h.entryWidth;
}

} // namespace

void DropCursor(Format1Handle &h) { h.cursor.leaf.bytes = nullptr; }

void PlaceCursor(Format1Handle &h) {
    File &file = h.file();
    DropCursor(h);
    if (h.path.depth == 0 || h.pathGeneration != file.treeGeneration || h.pathKey != h.saved.keyNumber)
        return;
    const int leafLevel = h.path.depth - 1;
    const uint32_t leaf = h.path.nodes[leafLevel];
    const int index = h.path.indexes[leafLevel];
    if (leaf != h.saved.leaf || index != h.saved.index)
        return;
    // The search or move that made the path read the leaf last: its bytes
    // serve when nothing has moved them since.
    const bool kept = h.pathLeaf.address == leaf && StillHeld(file, h.pathLeaf);
    const uint8_t *block = kept ? h.pathLeaf.bytes : PeekBlock(h, leaf, kBlockKeyNode);
    const int count = block[kNodeCount];
    if (count == 0 || count > h.entriesPerNode || index >= count)
        return; // the full move reports a damaged leaf
    // Kept after the peek: reading the leaf may have taken it into the cache.
    h.cursor = LeafCursor{KeepBlock(file, leaf, block), count, h.saved};
}

const uint8_t *CursorEntry(const Format1Handle &h, int delta, Position *to) {
    if (!CursorHolds(h) || h.saved.keyNumber != h.currentKeyNumber || h.path.depth == 0 ||
        h.path.nodes[h.path.depth - 1] != h.cursor.at.leaf)
        return nullptr;
    const int index = h.cursor.at.index + delta;
    if (index < 0 || index >= h.cursor.count)
        return nullptr;
    const uint8_t *entry = EntryAt(h, index);
    const int32_t pointer = EntryPointer(entry);
    // The entry that ends the key, or a child where a leaf entry belongs:
    // the full move answers those.
    if (entry[kEntryValue] == kEndMarker || pointer > 0)
        return nullptr;
    *to = Position{h.currentKeyNumber, RecordAddressOf(pointer), h.cursor.at.leaf, index};
    return entry;
}

void StandOnEntry(Format1Handle &h, const Position &at, const uint8_t *entry) {
    h.result = at;
    std::memcpy(h.currentKey.data(), entry + kEntryValue, h.keyWidth);
    h.path.indexes[h.path.depth - 1] = at.index; // the path goes on standing where the handle does
    h.cursor.at = at;
}

bool CursorStep(Format1Handle &h, int delta) {
    Position to;
    const uint8_t *entry = CursorEntry(h, delta, &to);
    if (!entry)
        return false;
    StandOnEntry(h, to, entry);
    return true;
}

void PrefetchNextRecord(Format1Handle &h, int delta) {
    if (CursorHolds(h))
        PrefetchFromCursor(h, delta);
}

void PrefetchFromCursor(Format1Handle &h, int delta) {
    File &file = h.file();
    if (!file.view || delta == 0)
        return;
    const LeafCursor &c = h.cursor;
    auto recordAt = [&](int index) -> uint32_t {
        return index >= 0 && index < c.count ? RecordAddressOf(EntryPointer(EntryAt(h, index))) : 0;
    };
    const int index = c.at.index;
    // Asked for some reads ahead, the bytes arrive while the caller works.
    if (!file.layout.blockModel) {
        if (uint32_t ahead = recordAt(index + kPrefetchDistance * delta))
            file.view->Prefetch(ahead, file.layout.recordBufferLength);
        return;
    }
    // A part is found through its block's slot table: slot entries are asked
    // for twice as far ahead, so that the entry is here to say where the
    // part lies when the part's turn comes.
    auto blockOffset = [&](uint32_t address) {
        int segment;
        int64_t offset;
        SplitAddress(file.layout, address & ~0xFFu, &segment, &offset);
        return segment == 0 ? offset : -1;
    };
    if (uint32_t far = recordAt(index + 2 * kPrefetchDistance * delta))
        file.view->Prefetch(blockOffset(far) + 6 + 2 * (far & 0xFF), 2);
    if (uint32_t next = recordAt(index + kPrefetchDistance * delta)) {
        const int64_t offset = blockOffset(next);
        if (const uint8_t *block = offset >= 0 ? file.view->At(offset, h.blockSize) : nullptr) {
            const uint32_t part = Get16(block + 6 + 2 * (next & 0xFF));
            if (part < h.blockSize - 6)
                file.view->Prefetch(offset + 6 + part, std::min<uint32_t>(h.blockSize - 6 - part, 128));
        }
    }
}

} // namespace orx::f1
