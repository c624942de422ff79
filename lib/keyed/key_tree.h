// Key trees over nodes of either keyed format: searching a value along a
// path of at most 16 levels, stepping along the leaves, inserting with splits
// and root growth, deleting with merges and root shrinking. The format gives
// the nodes (where they live, how they are read, written, added and given
// back), the key's root, and what a fault in a damaged tree is for its
// caller; the routines here only decide.
#pragma once

#include "key_node.h"

#include <cstddef>
#include <cstdlib>
#include <cstdint>

namespace orx::keyed {

constexpr int kMaxTreeDepth = 16;

// Why a tree cannot be walked or changed further.
enum class TreeFault {
    DamagedNode,  // a count the node cannot hold, an index past it, leaves at different depths
    TooDeep,      // a path beyond 16 levels (a pointer loop ends here too)
    NoEndMarker,  // a root left with one entry that does not end the key
};

// The nodes of one key's tree. Images are whole blocks: byte 5 counts the
// entries, which start at byte 6.
class TreeNodes {
  public:
    virtual ~TreeNodes() = default;
    // A key node for reading; valid until the next call on this object.
    virtual const uint8_t *Read(uint32_t node) = 0;
    // Stores a node's changed image (its first five bytes stay the node's).
    virtual void Write(uint32_t node, const uint8_t *image) = 0;
    // A new key node without entries.
    virtual uint32_t Add() = 0;
    virtual void Release(uint32_t node) = 0;
    virtual uint32_t Root() = 0;
    virtual void SetRoot(uint32_t node) = 0;

    // Ends the walk: the format unwinds to its caller with what the fault
    // means there.
    [[noreturn]] void Fail(TreeFault fault) {
        Unwind(fault);
        std::abort(); // an Unwind that returns leaves nothing safe to do
    }

  protected:
    // Must not return.
    virtual void Unwind(TreeFault fault) = 0;
};

// The widths of one key's nodes.
struct TreeShape {
    int keyWidth = 0;   // the key value with its length byte
    int entryWidth = 0; // pointer, length byte, key bytes
    int capacity = 0;   // entries a node holds
    size_t nodeSize = 0; // bytes of a node image

    static TreeShape ForKey(int32_t keyLength, uint32_t blockSize) {
        const int entry = EntryWidth(keyLength);
        return {KeyWidth(keyLength), entry, EntriesPerNode(blockSize, entry), blockSize};
    }
};

// The nodes and entry indexes from the root down to the leaf.
struct TreePath {
    uint32_t nodes[kMaxTreeDepth] = {};
    int indexes[kMaxTreeDepth] = {};
    int depth = 0;
};

// Where a search or step stands: a leaf entry, or (after a search for a
// value beyond every entry of the leaf it reached) one past the leaf's last
// entry, with pointer 0.
struct TreeSpot {
    uint32_t leaf = 0;
    int index = 0;
    int32_t pointer = 0;
    bool beyond = false; // past the leaf's last entry
};

// Searches value (key width bytes) in the tree. climb: a value beyond the
// entries of the leaf it reaches is looked for at the start of the next
// subtree, which holds it when the bound above the leaf has outlived the
// leaf's highest entry. entry receives the key value of the entry the search
// stands on (key width bytes), zeros when it stands past a leaf's end.
// Returns whether the entry equals value; an empty tree leaves the path
// empty and answers false.
bool SearchTree(TreeNodes &nodes, const TreeShape &shape, TreePath &path, const uint8_t *value, bool climb,
                TreeSpot &spot, uint8_t *entry);

// Moves the path's leaf position by delta entries across leaves. False when
// the path is empty, runs off either end of the tree or lands on the entry
// that ends the key; otherwise spot and entry take the entry.
bool StepTree(TreeNodes &nodes, const TreeShape &shape, TreePath &path, int delta, TreeSpot &spot, uint8_t *entry);

// Inserts an entry (value of key width bytes, pointer: a negated record
// address on leaves) at the path's leaf position, splitting full nodes up
// the path and growing a new root above a split root or an empty tree.
// Afterwards the path leads to the new entry.
void InsertIntoTree(TreeNodes &nodes, const TreeShape &shape, TreePath &path, const uint8_t *value, int32_t pointer);

// Deletes the entry at the path's leaf position, merging a node left below a
// quarter full with a neighbour, and handing the root over to its only child
// (or emptying the key) when only the end entry is left in it.
void DeleteFromTree(TreeNodes &nodes, const TreeShape &shape, TreePath &path);

} // namespace orx::keyed
