// Key trees: searching a value and moving along the leaves.
#include "format1.h"

#include "core/errors.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {
namespace {

constexpr int kFound = 0;
constexpr int kNotFound = 3;
constexpr int kEnd = 4;

// A key node read through the cache or the file view, with its count checked
// against what a node of this key can hold. Valid until the next block is read.
struct Node : NodeEntries {
    uint32_t address;
};

Node ReadNode(Format1Handle &h, uint32_t address) {
    const uint8_t *block = PeekBlock(h, address, kBlockKeyNode);
    Node node{{block + kNodeHeader, block[kNodeCount], h.entryWidth}, address};
    if (node.count == 0 || node.count > h.entriesPerNode)
        RaiseError(h, kErrReadKeyBuffer);
    return node;
}

// Whether the path of the last search or move still leads to the saved
// entry, so that searching for it again would give the same path.
bool StandsOnSavedEntry(Format1Handle &h) {
    if (h.path.depth == 0 || h.pathGeneration != h.file().treeGeneration || h.pathKey != h.currentKeyNumber ||
        h.savedKey[0] == 0xFF)
        return false;
    const int leafLevel = h.path.depth - 1;
    Node leaf = ReadNode(h, h.path.nodes[leafLevel]);
    const int index = h.path.indexes[leafLevel];
    return index < leaf.count && std::memcmp(leaf.Entry(index) + kEntryValue, h.savedKey.data(), h.keyWidth) == 0;
}

void TakeSpot(Format1Handle &h, const TreeSpot &spot) {
    h.result = Position{h.currentKeyNumber, RecordAddressOf(spot.pointer), spot.leaf, spot.index};
}

} // namespace

int Search(Format1Handle &h, const uint8_t *value, int mode) {
    const Layout &layout = h.layout();
    const int key = h.currentKeyNumber;
    // Climbing finds the entries that begin with a value in the next subtree.
    // An insert must not climb: a subtree whose highest entry was removed
    // keeps its old bound in the parent, and a value between the two belongs
    // at the end of that subtree, not at the start of the next one.
    const bool climb = mode != kSearchToInsert && KeyHasSuffix(layout, key) &&
                       (!(layout.options1 & kOptCounterCheck) || mode == 1);
    h.pathGeneration = h.file().treeGeneration;
    h.pathKey = key;
    SelectedTree tree(h);
    TreeSpot spot;
    try {
        const bool exact = SearchTree(tree, tree.Shape(), h.path, value, climb, spot, h.currentKey.data());
        h.pathLeaf = tree.LastRead();
        TakeSpot(h, spot);
        return exact ? kFound : kNotFound;
    } catch (const TooDeepTree &) {
        return kNotFound;
    }
}

int SuffixSearch(Format1Handle &h, const uint8_t *value) {
    int result = Search(h, value, 1);
    if (result != kFound && KeyHasSuffix(h.layout(), h.currentKeyNumber) && h.currentKey[0] == value[0] + 4 &&
        std::memcmp(h.currentKey.data() + 1, value + 1, value[0]) == 0)
        return kFound;
    return result;
}

bool FastMove(Format1Handle &h, int delta) {
    File &file = h.file();
    CacheBuffer *leaf = h.saved.leaf ? FindCachedBlock(file, h.saved.leaf) : nullptr;
    if (!leaf || leaf->bytes[0] != kBlockKeyNode || h.saved.keyNumber != h.currentKeyNumber)
        return false;
    const int count = std::min<int>(leaf->bytes[kNodeCount], h.entriesPerNode);
    const int index = h.saved.index + delta;
    if (index < 1 || index > count - 1 || h.saved.index >= count)
        return false;
    const NodeEntries node{leaf->bytes.data() + kNodeHeader, count, h.entryWidth};
    // Only from a position on a record (not where a failed seek stopped).
    if (std::memcmp(node.Entry(h.saved.index) + kEntryValue, h.savedKey.data(), h.keyWidth) != 0)
        return false;
    const std::vector<uint8_t> entry(node.Entry(index), node.Entry(index + 1));
    const int32_t pointer = EntryPointer(entry.data());
    if (entry[kEntryValue] == kEndMarker || pointer > 0)
        return false;
    const uint32_t address = RecordAddressOf(pointer);
    if (address != 0) {
        // Trusted only when the record still builds this entry's value.
        ReadRecord(h, -static_cast<int64_t>(address));
        BuildKeyValue(h, h.currentKeyNumber, h.records[0].data(), h.workKey2.data(), address, false);
        if (std::memcmp(h.workKey2.data(), entry.data() + kEntryValue, h.keyWidth) != 0)
            return false;
    }
    h.result = Position{h.currentKeyNumber, address, h.saved.leaf, index};
    std::memcpy(h.currentKey.data(), entry.data() + kEntryValue, h.keyWidth);
    h.path.depth = 0; // the search path no longer describes the position
    return true;
}

int Move(Format1Handle &h, int delta) {
    if (!StandsOnSavedEntry(h)) {
        uint8_t *value = h.workKey.data();
        std::memcpy(value, h.savedKey.data(), h.workKey.size());
        const bool fromStart = value[0] == 0xFF;
        if (fromStart)
            std::memset(value, 0, h.workKey.size());
        const int found = Search(h, value, 0);
        if (found != kFound && delta >= 1)
            --delta; // the search already stands on the next entry
        else if (found == kFound && fromStart)
            --delta;
    }
    SelectedTree tree(h);
    TreeSpot spot;
    if (!StepTree(tree, tree.Shape(), h.path, delta, spot, h.currentKey.data()))
        return kEnd;
    h.pathLeaf = tree.LastRead();
    TakeSpot(h, spot);
    return kFound;
}

} // namespace orx::f1
