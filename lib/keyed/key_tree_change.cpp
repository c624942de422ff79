// Keeping a key tree in order: inserting entries with node splits and root
// growth, deleting them with merges and root shrinking. Nodes are changed in
// copies and stored whole, so that no node image is held while others are
// read or added.
#include "key_tree.h"

#include <cstring>
#include <vector>

namespace orx::keyed {
namespace {

struct NodeCopy {
    uint32_t number;
    std::vector<uint8_t> bytes;
    int width;

    int Count() const { return bytes[kNodeCount]; }
    void SetCount(int count) { bytes[kNodeCount] = static_cast<uint8_t>(count); }
    uint8_t *Entry(int i) { return bytes.data() + kNodeHeader + static_cast<size_t>(i) * width; }
    int32_t Pointer(int i) { return EntryPointer(Entry(i)); }
};

NodeCopy Load(TreeNodes &nodes, const TreeShape &shape, uint32_t number) {
    const uint8_t *image = nodes.Read(number);
    if (image[kNodeCount] == 0 || image[kNodeCount] > shape.capacity)
        nodes.Fail(TreeFault::DamagedNode);
    return {number, std::vector<uint8_t>(image, image + shape.nodeSize), shape.entryWidth};
}

NodeCopy Add(TreeNodes &nodes, const TreeShape &shape) {
    const uint32_t number = nodes.Add();
    const uint8_t *image = nodes.Read(number);
    NodeCopy node{number, std::vector<uint8_t>(image, image + shape.nodeSize), shape.entryWidth};
    std::memset(node.bytes.data() + kNodeCount, 0, shape.nodeSize - kNodeCount);
    return node;
}

void Store(TreeNodes &nodes, const NodeCopy &node) { nodes.Write(node.number, node.bytes.data()); }

void PutEntry(NodeCopy &node, int index, const uint8_t *entry) {
    std::memmove(node.Entry(index + 1), node.Entry(index), static_cast<size_t>(node.Count() - index) * node.width);
    std::memcpy(node.Entry(index), entry, node.width);
    node.SetCount(node.Count() + 1);
}

// Entries of `from` in front of the entries of `into`.
void Prepend(NodeCopy &into, NodeCopy &from) {
    std::memmove(into.Entry(from.Count()), into.Entry(0), static_cast<size_t>(into.Count()) * into.width);
    std::memcpy(into.Entry(0), from.Entry(0), static_cast<size_t>(from.Count()) * from.width);
    into.SetCount(into.Count() + from.Count());
}

// A new root above the path: its one entry ends the key and points to the
// old root (0 for an empty tree).
void GrowRoot(TreeNodes &nodes, const TreeShape &shape, TreePath &path) {
    if (path.depth >= kMaxTreeDepth)
        nodes.Fail(TreeFault::TooDeep);
    NodeCopy root = Add(nodes, shape);
    std::vector<uint8_t> end(shape.entryWidth, kEndMarker);
    Put32(end.data(), nodes.Root());
    PutEntry(root, 0, end.data());
    Store(nodes, root);
    nodes.SetRoot(root.number);
    std::memmove(path.nodes + 1, path.nodes, sizeof path.nodes[0] * path.depth);
    std::memmove(path.indexes + 1, path.indexes, sizeof path.indexes[0] * path.depth);
    path.nodes[0] = root.number;
    path.indexes[0] = 0;
    ++path.depth;
}

void InsertAt(TreeNodes &nodes, const TreeShape &shape, TreePath &path, int level, const uint8_t *entry) {
    if (level < 0) {
        GrowRoot(nodes, shape, path);
        level = 0;
    }
    const int capacity = shape.capacity;
    NodeCopy node = Load(nodes, shape, path.nodes[level]);
    int index = path.indexes[level];
    if (index > node.Count())
        nodes.Fail(TreeFault::DamagedNode);
    if (node.Count() >= capacity) {
        // Split where the entry goes, leaving a quarter on each side: the
        // lower entries move to a new node on the left, the old node keeps
        // the upper ones and its place in the parent.
        int moved = (capacity + 3) / 4;
        if (index >= moved)
            moved = std::min(index, capacity - moved);
        NodeCopy left = Add(nodes, shape);
        std::memcpy(left.Entry(0), node.Entry(0), static_cast<size_t>(moved) * node.width);
        left.SetCount(moved);
        std::memmove(node.Entry(0), node.Entry(moved), static_cast<size_t>(node.Count() - moved) * node.width);
        std::memset(node.Entry(node.Count() - moved), 0, static_cast<size_t>(moved) * node.width);
        node.SetCount(node.Count() - moved);
        Store(nodes, left);
        Store(nodes, node);

        std::vector<uint8_t> bound(shape.entryWidth);
        Put32(bound.data(), left.number);
        std::memcpy(bound.data() + kEntryValue, left.Entry(moved - 1) + kEntryValue, shape.keyWidth);
        const int depthBefore = path.depth;
        InsertAt(nodes, shape, path, level - 1, bound.data()); // the parent's entry for the left half
        level += path.depth - depthBefore;
        if (index < moved) {
            node = std::move(left);
        } else {
            ++path.indexes[level - 1]; // the old node's entry follows the new one
            index -= moved;
        }
    }
    PutEntry(node, index, entry);
    Store(nodes, node);
    path.nodes[level] = node.number;
    path.indexes[level] = index;
}

// Hands the root over to its only entry's child, or empties the key, when
// that entry is the one that ends the key.
void ShrinkRoot(TreeNodes &nodes, NodeCopy &root) {
    if (root.Count() != 1)
        return;
    if (root.Entry(0)[kEntryValue] != kEndMarker)
        nodes.Fail(TreeFault::NoEndMarker);
    const int32_t pointer = root.Pointer(0);
    if (pointer > 0 && static_cast<uint32_t>(pointer) == root.number)
        nodes.Fail(TreeFault::DamagedNode);
    nodes.SetRoot(pointer > 0 ? static_cast<uint32_t>(pointer) : 0);
    nodes.Release(root.number);
}

void DeleteAt(TreeNodes &nodes, const TreeShape &shape, TreePath &path, int level) {
    const int capacity = shape.capacity;
    NodeCopy node = Load(nodes, shape, path.nodes[level]);
    const int index = path.indexes[level];
    if (index < 0 || index >= node.Count())
        nodes.Fail(TreeFault::DamagedNode);
    std::memmove(node.Entry(index), node.Entry(index + 1), static_cast<size_t>(node.Count() - index - 1) * node.width);
    std::memset(node.Entry(node.Count() - 1), 0, node.width);
    node.SetCount(node.Count() - 1);
    Store(nodes, node);
    if (node.Count() >= capacity / 4)
        return;
    if (level == 0) {
        ShrinkRoot(nodes, node);
        return;
    }
    NodeCopy parent = Load(nodes, shape, path.nodes[level - 1]);
    const int slot = path.indexes[level - 1];
    if (slot < 0 || slot >= parent.Count() || parent.Pointer(slot) != static_cast<int32_t>(node.number))
        nodes.Fail(TreeFault::DamagedNode); // the path no longer leads here
    auto sibling = [&](int at) {
        const int32_t pointer = parent.Pointer(at);
        if (pointer <= 0 || static_cast<uint32_t>(pointer) == node.number)
            nodes.Fail(TreeFault::DamagedNode);
        return Load(nodes, shape, static_cast<uint32_t>(pointer));
    };
    if (slot + 1 < parent.Count()) {
        // The right neighbour takes this node's entries in front of its
        // own and keeps its number, whose parent entry bounds them all.
        NodeCopy right = sibling(slot + 1);
        if (node.Count() + right.Count() <= capacity) {
            Prepend(right, node);
            Store(nodes, right);
            nodes.Release(node.number);
            DeleteAt(nodes, shape, path, level - 1);
            return;
        }
    }
    if (slot > 0) {
        NodeCopy left = sibling(slot - 1);
        if (left.Count() + node.Count() > capacity)
            return;
        Prepend(node, left);
        Store(nodes, node);
        nodes.Release(left.number);
        path.indexes[level - 1] = slot - 1;
        DeleteAt(nodes, shape, path, level - 1);
        return;
    }
    if (node.Count() == 0) { // nothing to merge with: the empty node goes
        nodes.Release(node.number);
        DeleteAt(nodes, shape, path, level - 1);
    }
}

} // namespace

void InsertIntoTree(TreeNodes &nodes, const TreeShape &shape, TreePath &path, const uint8_t *value, int32_t pointer) {
    std::vector<uint8_t> entry(shape.entryWidth);
    Put32(entry.data(), static_cast<uint32_t>(pointer));
    std::memcpy(entry.data() + kEntryValue, value, shape.keyWidth);
    InsertAt(nodes, shape, path, path.depth - 1, entry.data());
}

void DeleteFromTree(TreeNodes &nodes, const TreeShape &shape, TreePath &path) {
    if (path.depth == 0)
        nodes.Fail(TreeFault::DamagedNode);
    DeleteAt(nodes, shape, path, path.depth - 1);
}

} // namespace orx::keyed
