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
constexpr int kPrefetchDistance = 4; // records ahead of a scan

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

void TakeEntry(Format1Handle &h, const Node &node, int index) {
    h.result = Position{h.currentKeyNumber, RecordAddressOf(node.Pointer(index)), node.address, index};
    std::memcpy(h.currentKey.data(), node.Entry(index) + kEntryValue, h.keyWidth);
}

// Whether the path of the last search or move still leads to the saved
// entry, so that searching for it again would give the same path.
bool StandsOnSavedEntry(Format1Handle &h) {
    if (h.depth == 0 || h.pathGeneration != h.file().treeGeneration || h.pathKey != h.currentKeyNumber ||
        h.savedKey[0] == 0xFF)
        return false;
    const int leafLevel = h.depth - 1;
    Node leaf = ReadNode(h, h.pathNodes[leafLevel]);
    const int index = h.pathIndexes[leafLevel];
    return index < leaf.count && std::memcmp(leaf.Entry(index) + kEntryValue, h.savedKey.data(), h.keyWidth) == 0;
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
    h.depth = 0;
    h.pathGeneration = h.file().treeGeneration;
    h.pathKey = key;
    uint32_t address = h.file().Root(key);
    if (address == 0) {
        h.result = Position{key, 0, 0, 0};
        std::memset(h.currentKey.data(), 0, h.keyWidth);
        return kNotFound;
    }
    for (;;) {
        Node node = ReadNode(h, address);
        bool exact;
        int position = LowerBound(node, value, h.keyWidth, &exact);
        if (position == node.count && climb && h.depth > 0) {
            // Past this node: the value may sit at the start of the next
            // subtree, found through the nearest level with a next entry.
            int level = h.depth - 1;
            while (level >= 0) {
                Node upper = ReadNode(h, h.pathNodes[level]);
                if (h.pathIndexes[level] + 1 < upper.count) {
                    int32_t pointer = upper.Pointer(++h.pathIndexes[level]);
                    if (pointer > 0) {
                        h.depth = level + 1;
                        address = static_cast<uint32_t>(pointer);
                        break;
                    }
                }
                --level;
            }
            if (level >= 0)
                continue;
            node = ReadNode(h, address);
        }
        if (h.depth == kMaxDepth)
            return kNotFound;
        h.pathNodes[h.depth] = address;
        h.pathIndexes[h.depth] = position;
        ++h.depth;
        if (position < node.count && node.Pointer(position) > 0) {
            address = static_cast<uint32_t>(node.Pointer(position));
            continue;
        }
        if (position < node.count) {
            TakeEntry(h, node, position);
            return exact ? kFound : kNotFound;
        }
        h.result = Position{key, 0, address, position};
        std::memset(h.currentKey.data(), 0, h.keyWidth);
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
    h.depth = 0; // the search path no longer describes the position
    return true;
}

void PrefetchNextRecord(Format1Handle &h, int delta) {
    File &file = h.file();
    if (!file.view || h.depth == 0 || delta == 0)
        return;
    const int leafLevel = h.depth - 1;
    const Node leaf = ReadNode(h, h.pathNodes[leafLevel]);
    auto recordAt = [&](int index) -> uint32_t {
        return index >= 0 && index < leaf.count ? RecordAddressOf(leaf.Pointer(index)) : 0;
    };
    const int index = h.pathIndexes[leafLevel];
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
    if (h.depth == 0)
        return kEnd;
    const int leafLevel = h.depth - 1;
    int64_t index = h.pathIndexes[leafLevel] + static_cast<int64_t>(delta);
    for (int step = 0; step < 1 + 2 * kMaxDepth; ++step) {
        Node leaf = ReadNode(h, h.pathNodes[leafLevel]);
        if (index >= 0 && index < leaf.count) {
            if (leaf.Entry(static_cast<int>(index))[kEntryValue] == kEndMarker)
                return kEnd;
            h.pathIndexes[leafLevel] = static_cast<int>(index);
            TakeEntry(h, leaf, static_cast<int>(index));
            return kFound;
        }
        const bool forward = index >= leaf.count;
        const int64_t rest = forward ? index - leaf.count : index;
        int level = leafLevel - 1;
        for (; level >= 0; --level) {
            Node upper = ReadNode(h, h.pathNodes[level]);
            if (forward ? h.pathIndexes[level] + 1 < upper.count : h.pathIndexes[level] > 0)
                break;
        }
        if (level < 0)
            return kEnd;
        h.pathIndexes[level] += forward ? 1 : -1;
        // Down through first (forward) or last (backward) entries.
        for (; level < leafLevel; ++level) {
            Node upper = ReadNode(h, h.pathNodes[level]);
            const int32_t pointer = upper.Pointer(h.pathIndexes[level]);
            if (pointer <= 0)
                RaiseError(h, kErrReadKeyBuffer); // leaves at different depths
            Node lower = ReadNode(h, static_cast<uint32_t>(pointer));
            h.pathNodes[level + 1] = lower.address;
            h.pathIndexes[level + 1] = forward ? 0 : lower.count - 1;
        }
        Node next = ReadNode(h, h.pathNodes[leafLevel]);
        index = forward ? rest : next.count + rest;
    }
    RaiseError(h, kErrReadKeyBuffer);
}

} // namespace orx::f1
