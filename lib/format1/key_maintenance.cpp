// Keeping key trees in order: the shared tree routines insert with node
// splits and root growth and delete with merges and root shrinking; here
// they reach the selected key's nodes through the cache and its root in the
// header.
#include "format1.h"

#include "core/errors.h"

#include <cstring>

namespace orx::f1 {

void SelectedTree::Write(uint32_t node, const uint8_t *image) {
    CacheBuffer &block = ReadBlock(h_, node, kAnyBlock);
    std::memcpy(block.bytes.data() + kNodeCount, image + kNodeCount, h_.blockSize - kNodeCount);
    block.dirty = true;
    ++h_.file().treeGeneration;
    h_.file().state |= kStateHeaderDirty;
}

uint32_t SelectedTree::Add() { return AllocateBlock(h_, kBlockKeyNode).address; }

void SelectedTree::Release(uint32_t node) { ReleaseBlock(h_, node); }

void SelectedTree::SetRoot(uint32_t node) {
    File &file = h_.file();
    Put32(file.header + 40 + 4 * h_.currentKeyNumber, node);
    file.state |= kStateHeaderDirty;
    ++file.treeGeneration;
}

void SelectedTree::Unwind(TreeFault fault) {
    if (fault == TreeFault::TooDeep)
        throw TooDeepTree{};
    RaiseError(h_, fault == TreeFault::NoEndMarker ? kErrNoEndMarker : kErrReadKeyBuffer);
}

void InsertEntry(Format1Handle &h, const uint8_t *value, int32_t pointer) {
    SelectedTree tree(h);
    try {
        InsertIntoTree(tree, tree.Shape(), h.path, value, pointer);
    } catch (const TooDeepTree &) {
        RaiseError(h, kErrKeySize);
    }
}

void DeleteEntry(Format1Handle &h) {
    if (h.path.depth == 0)
        RaiseError(h, kErrInvalidKey);
    SelectedTree tree(h);
    DeleteFromTree(tree, tree.Shape(), h.path);
}

} // namespace orx::f1
