// Searching a key tree and stepping along its leaves.
#include "key_tree.h"

#include <cstdlib>
#include <cstring>

namespace orx::keyed {
namespace {

// A search that keeps climbing into the next subtree meets a tree whose
// bounds lie: a sound tree needs one climb, a tree built by climbing inserts
// a few. This many means a damaged tree, not a long walk.
constexpr int kMostClimbs = 255;

// A node's entries, its count checked against what the node can hold, so
// that no entry reaches past the node. Valid until the next node is read.
NodeEntries ReadEntries(TreeNodes &nodes, const TreeShape &shape, uint32_t node) {
    const uint8_t *image = nodes.Read(node);
    const int count = image[kNodeCount];
    if (count == 0 || count > shape.capacity)
        nodes.Fail(TreeFault::DamagedNode);
    return {image + kNodeHeader, count, shape.entryWidth};
}

uint32_t ChildOf(TreeNodes &nodes, const NodeEntries &entries, int index) {
    if (index < 0 || index >= entries.count || entries.Pointer(index) <= 0)
        nodes.Fail(TreeFault::DamagedNode); // an inner level without a child there
    return static_cast<uint32_t>(entries.Pointer(index));
}

void TakeEntry(TreeNodes &nodes, const TreeShape &shape, const NodeEntries &leaf, uint32_t node, int index,
               TreeSpot &spot, uint8_t *entry) {
    const int32_t pointer = leaf.Pointer(index);
    if (pointer > 0)
        nodes.Fail(TreeFault::DamagedNode); // leaves at different depths
    spot = {node, index, pointer, false};
    std::memcpy(entry, leaf.Entry(index) + kEntryValue, shape.keyWidth);
}

} // namespace

bool SearchTree(TreeNodes &nodes, const TreeShape &shape, TreePath &path, const uint8_t *value, bool climb,
                TreeSpot &spot, uint8_t *entry) {
    path.depth = 0;
    spot = {};
    std::memset(entry, 0, shape.keyWidth);
    uint32_t node = nodes.Root();
    if (node == 0)
        return false;
    int climbs = 0;
    for (;;) {
        NodeEntries entries = ReadEntries(nodes, shape, node);
        bool exact;
        const int index = LowerBound(entries, value, shape.keyWidth, &exact);
        if (index == entries.count && climb && path.depth > 0) {
            // Past this node: the value may begin the next subtree, reached
            // through the nearest level that has a next entry.
            int level = path.depth - 1;
            for (; level >= 0; --level)
                if (path.indexes[level] + 1 < ReadEntries(nodes, shape, path.nodes[level]).count)
                    break;
            if (level >= 0) {
                if (++climbs > kMostClimbs)
                    nodes.Fail(TreeFault::DamagedNode);
                path.depth = level + 1;
                node = ChildOf(nodes, ReadEntries(nodes, shape, path.nodes[level]), ++path.indexes[level]);
                continue;
            }
            entries = ReadEntries(nodes, shape, node);
        }
        if (path.depth == kMaxTreeDepth)
            nodes.Fail(TreeFault::TooDeep);
        path.nodes[path.depth] = node;
        path.indexes[path.depth] = index;
        ++path.depth;
        // The last entry tells leaves (no child there, not even for the
        // entry that ends the key) from inner nodes, whose entries all have
        // children and whose last bound is their parent's bound, so that no
        // search stands beyond them.
        const bool leaf = entries.Pointer(entries.count - 1) <= 0;
        if (index == entries.count) {
            if (!leaf)
                nodes.Fail(TreeFault::DamagedNode);
            spot = {node, index, 0, true};
            return false;
        }
        if (!leaf) {
            node = ChildOf(nodes, entries, index);
            continue;
        }
        TakeEntry(nodes, shape, entries, node, index, spot, entry);
        return exact;
    }
}

bool StepTree(TreeNodes &nodes, const TreeShape &shape, TreePath &path, int delta, TreeSpot &spot, uint8_t *entry) {
    if (path.depth == 0)
        return false;
    const int leafLevel = path.depth - 1;
    int64_t index = static_cast<int64_t>(path.indexes[leafLevel]) + delta;
    // Every leaf holds an entry, so each hop to a neighbouring leaf uses up
    // at least one of the entries to move by.
    for (int64_t hop = 0; hop <= std::llabs(delta) + 1; ++hop) {
        NodeEntries leaf = ReadEntries(nodes, shape, path.nodes[leafLevel]);
        if (index >= 0 && index < leaf.count) {
            if (leaf.Entry(static_cast<int>(index))[kEntryValue] == kEndMarker)
                return false;
            path.indexes[leafLevel] = static_cast<int>(index);
            TakeEntry(nodes, shape, leaf, path.nodes[leafLevel], static_cast<int>(index), spot, entry);
            return true;
        }
        const bool forward = index >= leaf.count;
        const int64_t rest = forward ? index - leaf.count : index;
        int level = leafLevel - 1;
        for (; level >= 0; --level) {
            const int at = path.indexes[level];
            if (forward ? at + 1 < ReadEntries(nodes, shape, path.nodes[level]).count : at > 0)
                break;
        }
        if (level < 0)
            return false;
        path.indexes[level] += forward ? 1 : -1;
        // Down through first (forward) or last (backward) entries.
        for (; level < leafLevel; ++level) {
            const uint32_t child = ChildOf(nodes, ReadEntries(nodes, shape, path.nodes[level]), path.indexes[level]);
            path.nodes[level + 1] = child;
            path.indexes[level + 1] = forward ? 0 : ReadEntries(nodes, shape, child).count - 1;
        }
        index = forward ? rest : ReadEntries(nodes, shape, path.nodes[leafLevel]).count + rest;
    }
    nodes.Fail(TreeFault::DamagedNode);
}

} // namespace orx::keyed
