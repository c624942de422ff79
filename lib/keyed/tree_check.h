// The consistency walk of one key tree, for the keyed formats' checks: every
// node reached once, entry counts within a node, entries in order within
// their node and their parent's bound, the end entry only last on the
// rightmost path, leaves all at one depth. Nodes are read through the
// format's own node access, which ends the walk its own way on a node it
// cannot read.
#pragma once

#include "key_tree.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace orx::keyed {

struct LeafEntry {
    uint32_t record = 0;        // the record address
    std::vector<uint8_t> value; // key width bytes
};

class TreeCheck {
  public:
    // Problems go to `problems`, each starting with `label`; at most
    // kMostProblems in all.
    TreeCheck(TreeNodes &nodes, const TreeShape &shape, std::vector<std::string> &problems, std::string label)
        : nodes_(nodes), shape_(shape), problems_(problems), label_(std::move(label)) {}

    // Walks the tree below root (0: an empty tree).
    void Walk(uint32_t root) {
        if (root != 0)
            WalkNode(root, 0, true);
    }
    // The leaf entries but the end entry, in key order.
    const std::vector<LeafEntry> &Leaves() const { return leaves_; }
    // Every node the walk reached.
    const std::set<uint32_t> &Nodes() const { return seen_; }
    void Problem(const std::string &text);

    static constexpr size_t kMostProblems = 1000;

  private:
    std::vector<uint8_t> WalkNode(uint32_t node, int depth, bool rightmost);

    TreeNodes &nodes_;
    TreeShape shape_;
    std::vector<std::string> &problems_;
    std::string label_;
    std::set<uint32_t> seen_;
    int leafDepth_ = -1;
    std::vector<LeafEntry> leaves_;
};

} // namespace orx::keyed
