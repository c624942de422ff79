/*
 * Walks a key tree depth first from the root, recording each fault as a labelled problem and
 * carrying on. Each node returns its last entry value so its parent can check the bound. The
 * rightmost flag passes down only through each level's last entry, which is where the end marker
 * belongs. Leaves are gathered across the whole walk, so their order is checked between nodes as
 * well as within one.
 */
#include "tree_check.h"

#include "key_node.h"

namespace orx::keyed {

void TreeCheck::Problem(const std::string &text) {
    if (problems_.size() < kMostProblems)
        problems_.push_back(label_ + text);
}

// Returns the node's last entry value: the bound its parent entry must hold.
std::vector<uint8_t> TreeCheck::WalkNode(uint32_t node, int depth, bool rightmost) {
    const std::string name = "node " + std::to_string(node);
    // The depth cap stops a malformed tree from recursing without end.
    if (depth >= kMaxTreeDepth) {
        Problem("tree deeper than " + std::to_string(kMaxTreeDepth) + " levels at " + name);
        return {};
    }
    // A node seen before means a cycle or two parents sharing it, so it is not walked again.
    if (!seen_.insert(node).second) {
        Problem(name + " reached twice");
        return {};
    }
    // A copy: the format's node access keeps one node image at a time.
    const uint8_t *read = nodes_.Read(node);
    const std::vector<uint8_t> image(read, read + shape_.nodeSize);
    const int count = image[kNodeCount];
    if (count < 1 || count > shape_.capacity) {
        Problem(name + " holds " + std::to_string(count) + " entries");
        return {};
    }
    std::vector<uint8_t> last;
    for (int i = 0; i < count; ++i) {
        const uint8_t *entry = image.data() + kNodeHeader + i * shape_.entryWidth;
        const int32_t pointer = EntryPointer(entry);
        std::vector<uint8_t> value(entry + kEntryValue, entry + kEntryValue + shape_.keyWidth);
        const bool marker = entry[kEntryValue] == kEndMarker;
        const bool lastOnPath = rightmost && i == count - 1;
        if (marker != lastOnPath)
            Problem("end marker misplaced in " + name);
        // Values must strictly ascend: equal neighbours are reported too.
        if (i > 0 && CompareKeyValues(last.data(), value.data(), shape_.keyWidth) >= 0)
            Problem("entries out of order in " + name);
        if (pointer > 0) {
            const std::vector<uint8_t> bound = WalkNode(static_cast<uint32_t>(pointer), depth + 1, lastOnPath);
            // An empty bound comes from a node that failed its checks, so the comparison is
            // skipped.
            if (!bound.empty() && CompareKeyValues(bound.data(), value.data(), shape_.keyWidth) > 0)
                Problem("node " + std::to_string(pointer) + " goes beyond its bound");
        } else {
            // An entry without a positive pointer is a leaf entry. The first one fixes the depth
            // that every other leaf must share.
            if (leafDepth_ < 0)
                leafDepth_ = depth;
            else if (leafDepth_ != depth)
                Problem("leaves at different depths");
            // The end marker is not a record, so it stays out of Leaves().
            if (!marker) {
                if (!leaves_.empty() && CompareKeyValues(leaves_.back().value.data(), value.data(), shape_.keyWidth) >= 0)
                    Problem("leaf values out of order at " + name);
                leaves_.push_back({RecordAddressOf(pointer), value});
            }
        }
        last = std::move(value);
    }
    return last;
}

} // namespace orx::keyed
