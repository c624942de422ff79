// Keeping key trees in order: inserting entries with node splits and root
// growth, deleting them with merges and root shrinking. Nodes are changed in
// copies and stored back, so that no cache buffer is held while others are
// read or allocated.
#include "format1.h"

#include "core/errors.h"

#include <cstring>

namespace orx::f1 {
namespace {

struct NodeCopy {
    uint32_t address;
    std::vector<uint8_t> bytes;
    int width;

    int Count() const { return bytes[kNodeCount]; }
    void SetCount(int count) { bytes[kNodeCount] = static_cast<uint8_t>(count); }
    uint8_t *Entry(int i) { return bytes.data() + kNodeHeader + i * width; }
    int32_t Pointer(int i) { return EntryPointer(Entry(i)); }
};

NodeCopy LoadNode(Format1Handle &h, uint32_t address) {
    CacheBuffer &block = ReadBlock(h, address, kBlockKeyNode);
    if (block.bytes[kNodeCount] > h.entriesPerNode)
        RaiseError(h, kErrReadKeyBuffer);
    return {address, block.bytes, h.entryWidth};
}

void StoreNode(Format1Handle &h, const NodeCopy &node) {
    CacheBuffer &block = ReadBlock(h, node.address, kAnyBlock);
    block.bytes = node.bytes;
    block.dirty = true;
    ++h.file().treeGeneration;
}

NodeCopy NewNode(Format1Handle &h) {
    CacheBuffer &block = AllocateBlock(h, kBlockKeyNode);
    return {block.address, block.bytes, h.entryWidth};
}

void SetRoot(Format1Handle &h, uint32_t address) {
    File &file = h.file();
    Put32(file.header + 40 + 4 * h.currentKeyNumber, address);
    file.state |= kStateHeaderDirty;
    ++file.treeGeneration;
}

void InsertIntoNode(NodeCopy &node, int index, const uint8_t *entry) {
    std::memmove(node.Entry(index + 1), node.Entry(index), static_cast<size_t>(node.Count() - index) * node.width);
    std::memcpy(node.Entry(index), entry, node.width);
    node.SetCount(node.Count() + 1);
}

// A new root above the path: its one entry, the end marker, points to the
// old root (0 for an empty tree).
void GrowRoot(Format1Handle &h) {
    if (h.depth >= kMaxDepth)
        RaiseError(h, kErrKeySize);
    NodeCopy root = NewNode(h);
    std::vector<uint8_t> marker(h.entryWidth, kEndMarker);
    Put32(marker.data(), h.file().Root(h.currentKeyNumber));
    InsertIntoNode(root, 0, marker.data());
    StoreNode(h, root);
    SetRoot(h, root.address);
    std::memmove(h.pathNodes + 1, h.pathNodes, sizeof h.pathNodes[0] * h.depth);
    std::memmove(h.pathIndexes + 1, h.pathIndexes, sizeof h.pathIndexes[0] * h.depth);
    h.pathNodes[0] = root.address;
    h.pathIndexes[0] = 0;
    ++h.depth;
}

void InsertAt(Format1Handle &h, int level, const uint8_t *entry) {
    if (level < 0) {
        GrowRoot(h);
        level = 0;
    }
    const int capacity = h.entriesPerNode;
    NodeCopy node = LoadNode(h, h.pathNodes[level]);
    int index = h.pathIndexes[level];
    if (node.Count() >= capacity) {
        // Split where the entry goes, leaving a quarter on each side.
        int moved = (capacity + 3) / 4;
        if (index >= moved)
            moved = std::min(index, capacity - moved);
        NodeCopy left = NewNode(h);
        std::memcpy(left.Entry(0), node.Entry(0), static_cast<size_t>(moved) * node.width);
        left.SetCount(moved);
        std::memmove(node.Entry(0), node.Entry(moved), static_cast<size_t>(node.Count() - moved) * node.width);
        std::memset(node.Entry(node.Count() - moved), 0, static_cast<size_t>(moved) * node.width);
        node.SetCount(node.Count() - moved);
        StoreNode(h, left);
        StoreNode(h, node);

        std::vector<uint8_t> bound(h.entryWidth);
        Put32(bound.data(), left.address);
        std::memcpy(bound.data() + kEntryValue, left.Entry(moved - 1) + kEntryValue, h.keyWidth);
        const int depthBefore = h.depth;
        InsertAt(h, level - 1, bound.data()); // the parent's entry for the left half
        level += h.depth - depthBefore;
        if (index < moved) {
            node = LoadNode(h, left.address);
        } else {
            ++h.pathIndexes[level - 1]; // the right half's entry follows
            node = LoadNode(h, node.address);
            index -= moved;
        }
    }
    InsertIntoNode(node, index, entry);
    StoreNode(h, node);
    h.pathNodes[level] = node.address;
    h.pathIndexes[level] = index;
    h.file().state |= kStateHeaderDirty;
}

void DeleteAt(Format1Handle &h, int level) {
    const int capacity = h.entriesPerNode;
    NodeCopy node = LoadNode(h, h.pathNodes[level]);
    const int index = h.pathIndexes[level];
    if (index >= node.Count())
        RaiseError(h, kErrReadKeyBuffer);
    std::memmove(node.Entry(index), node.Entry(index + 1), static_cast<size_t>(node.Count() - index - 1) * node.width);
    std::memset(node.Entry(node.Count() - 1), 0, node.width);
    node.SetCount(node.Count() - 1);
    StoreNode(h, node);
    h.file().state |= kStateHeaderDirty;
    if (node.Count() >= capacity / 4)
        return;

    if (level == 0) { // the root hands over to its only child, or goes
        if (node.Count() != 1)
            return;
        if (node.Entry(0)[kEntryValue] != kEndMarker)
            RaiseError(h, kErrNoEndMarker);
        const int32_t pointer = node.Pointer(0);
        SetRoot(h, pointer > 0 ? static_cast<uint32_t>(pointer) : 0);
        ReleaseBlock(h, node.address);
        return;
    }
    NodeCopy parent = LoadNode(h, h.pathNodes[level - 1]);
    const int slot = h.pathIndexes[level - 1];
    if (slot + 1 < parent.Count() && parent.Pointer(slot + 1) > 0) {
        NodeCopy right = LoadNode(h, static_cast<uint32_t>(parent.Pointer(slot + 1)));
        if (node.Count() + right.Count() <= capacity) {
            std::memmove(right.Entry(node.Count()), right.Entry(0), static_cast<size_t>(right.Count()) * right.width);
            std::memcpy(right.Entry(0), node.Entry(0), static_cast<size_t>(node.Count()) * node.width);
            right.SetCount(node.Count() + right.Count());
            StoreNode(h, right);
            ReleaseBlock(h, node.address);
            DeleteAt(h, level - 1);
            return;
        }
    }
    if (slot > 0 && parent.Pointer(slot - 1) > 0) {
        NodeCopy left = LoadNode(h, static_cast<uint32_t>(parent.Pointer(slot - 1)));
        if (left.Count() + node.Count() > capacity)
            return;
        std::memmove(node.Entry(left.Count()), node.Entry(0), static_cast<size_t>(node.Count()) * node.width);
        std::memcpy(node.Entry(0), left.Entry(0), static_cast<size_t>(left.Count()) * left.width);
        node.SetCount(left.Count() + node.Count());
        StoreNode(h, node);
        ReleaseBlock(h, left.address);
        h.pathIndexes[level - 1] = slot - 1;
        DeleteAt(h, level - 1);
        return;
    }
    if (node.Count() == 0) { // nothing to merge with: the empty node goes
        ReleaseBlock(h, node.address);
        DeleteAt(h, level - 1);
    }
}

} // namespace

void InsertEntry(Format1Handle &h, const uint8_t *value, int32_t pointer) {
    std::vector<uint8_t> entry(h.entryWidth);
    Put32(entry.data(), static_cast<uint32_t>(pointer));
    std::memcpy(entry.data() + kEntryValue, value, h.keyWidth);
    InsertAt(h, h.depth - 1, entry.data());
}

void DeleteEntry(Format1Handle &h) {
    if (h.depth == 0)
        RaiseError(h, kErrInvalidKey);
    DeleteAt(h, h.depth - 1);
}

} // namespace orx::f1
