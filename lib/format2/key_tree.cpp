#include "key_tree.h"

#include "core/errors.h"
#include "keyed/keyed.h"

#include <algorithm>
#include <cstring>

namespace orx::f2 {
namespace {

constexpr int kSuffixLength = 4;

// The value of the entry that ends a key: length byte and key bytes 0xFF.
bool EndsKey(const std::vector<uint8_t> &value) {
    return std::all_of(value.begin(), value.end(), [](uint8_t b) { return b == keyed::kEndMarker; });
}

} // namespace

KeyPosition KeyPosition::BeforeFirst(int key, int keyWidth) {
    KeyPosition position;
    position.key = key;
    position.value.assign(keyWidth, 0);
    position.value[0] = keyed::kEndMarker;
    return position;
}

void KeyTree::Select(int key) {
    if (key < 0 || key >= keyed::kMaxKeys)
        blocks_.Raise(kErrKeyNumber);
    pathGeneration_ = 0;
    path_.depth = 0;
    // The widths stand while the key and its length do: a read selects its
    // key at every call.
    if (key == key_ && schema_.keys[key].length == shapeLength_)
        return;
    key_ = key;
    shapeLength_ = schema_.keys[key].length;
    shape_ = keyed::TreeShape::ForKey(shapeLength_, blocks_.BlockSize());
    entry_.assign(shape_.keyWidth, 0);
    found_.value.assign(shape_.keyWidth, 0);
}

void KeyTree::CallerValue(const uint8_t *bytes, int32_t length, uint8_t *out) {
    const int longest = shape_.keyWidth - (keyed::KeyHasSuffix(schema_, key_) ? kSuffixLength : 0);
    if (length < 0 || length > longest || (schema_.paddedKeys && length >= shape_.keyWidth))
        blocks_.Raise(kErrLength);
    std::memset(out, 0, shape_.keyWidth + 1);
    if (length > 0)
        std::memcpy(out + 1, bytes, length);
    if (schema_.paddedKeys) {
        // With fixed-length keys the caller's key stands for every segment at
        // its full length, as a record builds it: no suffix (callers never
        // give one) and no descending bits, which widen the key's length
        // but never its values. Counted as the whole key length, no built
        // value could ever equal it.
        const keyed::KeyDescription &key = schema_.keys[key_];
        int visible = 0;
        for (int i = 0; i < key.segmentCount; ++i)
            visible += schema_.segments[key.firstSegment + i].length;
        out[0] = static_cast<uint8_t>(std::min(visible, shape_.keyWidth - 1));
    } else {
        out[0] = static_cast<uint8_t>(length);
    }
    // Most keys store their bytes as callers give them: a lookup then skips
    // the transform's walk over the segments.
    if (!keyed::FormsAlike(schema_, key_))
        keyed::TransformKey(schema_, key_, out, keyed::KeyForm::Stored);
}

bool KeyTree::MayClimb(bool asked) const {
    return keyed::KeyHasSuffix(schema_, key_) && (!schema_.climbOnlyWhenAsked || asked);
}

void KeyTree::TakeSpot(const keyed::TreeSpot &spot, const uint8_t *leaf) {
    spot_ = spot;
    // A search or step reads the leaf it stands in last.
    leafImage_ = spot.leaf != 0 ? leaf : nullptr;
    leafStamp_ = blocks_.ImageStamp();
    found_.key = key_;
    found_.record = keyed::RecordAddressOf(spot.pointer);
    found_.node = spot.leaf;
    found_.index = spot.index;
    // Only an entry of the key is a place to step on from: not an empty
    // tree, a place past a leaf's end, nor the entry that ends the key.
    const bool onEntry = path_.depth > 0 && !spot.beyond && found_.value[0] != keyed::kEndMarker;
    pathGeneration_ = onEntry ? blocks_.ContentGeneration() : 0;
}

bool KeyTree::StandsOn(const KeyPosition &from) const {
    return pathGeneration_ != 0 && pathGeneration_ == blocks_.ContentGeneration() && from.key == key_ &&
           from.node == found_.node && from.index == found_.index && from.record == found_.record &&
           from.value == found_.value;
}

bool KeyTree::Search(const uint8_t *value, bool askClimb) {
    pathGeneration_ = 0;
    KeyNodes nodes = Nodes();
    keyed::TreeSpot spot;
    uint8_t *entry = found_.value.data(); // the searches and steps write the entry they take there
    bool found = keyed::SearchTree(nodes, shape_, path_, value, MayClimb(askClimb), spot, entry);
    // A value without its suffix names the first entry that begins with it.
    if (!found && keyed::KeyHasSuffix(schema_, key_) && value[0] + kSuffixLength < shape_.keyWidth &&
        entry[0] == value[0] + kSuffixLength && std::memcmp(entry + 1, value + 1, value[0]) == 0)
        found = true;
    TakeSpot(spot, nodes.LastRead());
    return found;
}

bool KeyTree::Seek(const uint8_t *value) {
    if (Search(value, true))
        return true;
    if (spot_.beyond) {
        // Beyond the entries of the leaf the search reached (above its
        // highest entry, below the bound the parent keeps for it): the next
        // higher entry begins the next leaf.
        KeyNodes nodes = Nodes();
        keyed::TreeSpot spot;
        pathGeneration_ = 0;
        if (keyed::StepTree(nodes, shape_, path_, 0, spot, found_.value.data())) {
            TakeSpot(spot, nodes.LastRead());
        } else { // only the entry that ends the key is higher
            std::fill(found_.value.begin(), found_.value.end(), keyed::kEndMarker);
            TakeSpot(keyed::TreeSpot{spot_.leaf, spot_.index, 0, false}, nodes.LastRead());
        }
    }
    return false;
}

bool KeyTree::Step(const KeyPosition &from, int direction) {
    // From the entry found last the search would find it again, exactly,
    // by the same path: the step starts there, and a step by 0 (a lookup's
    // read of the record its seek found) is already done.
    if (StandsOn(from)) {
        if (direction == 0 || StepInHeldLeaf(direction))
            return true;
    } else {
        Select(from.key);
        value_ = from.value;
        value_.resize(shape_.keyWidth);
        // The length byte 0xFF marks a handle that stands before the first
        // entry. The entry that ends the key has it too, and a handle stands
        // on that one after a seek beyond the last value: from there the
        // prior entry is the last one and there is no next, not the other
        // way round.
        const bool beforeFirst = value_[0] == keyed::kEndMarker && !EndsKey(value_);
        if (beforeFirst)
            std::fill(value_.begin(), value_.end(), 0);
        const bool found = Search(value_.data());
        if (found && beforeFirst)
            --direction;
        else if (!found && direction > 0)
            --direction; // the search already stands on the next higher entry
    }
    KeyNodes nodes = Nodes();
    keyed::TreeSpot spot;
    pathGeneration_ = 0; // a step that fails leaves the path part way
    if (!keyed::StepTree(nodes, shape_, path_, direction, spot, found_.value.data()))
        return false;
    TakeSpot(spot, nodes.LastRead());
    return true;
}

bool KeyTree::StepInHeldLeaf(int direction) {
    // StandsOn holds: the path leads to found_, in blocks unchanged since.
    const uint8_t *leaf = leafImage_;
    if (!leaf || leafStamp_ == 0 || leafStamp_ != blocks_.ImageStamp() || path_.depth == 0 ||
        path_.nodes[path_.depth - 1] != found_.node)
        return false;
    const int count = leaf[kBlockCount];
    const int index = spot_.index + direction;
    if (leaf[0] != kKeyNodeBlock || count > shape_.capacity || index < 0 || index >= count)
        return false;
    const uint8_t *entry = leaf + kBlockHeader + index * shape_.entryWidth;
    const int32_t pointer = keyed::EntryPointer(entry);
    // The entry that ends the key, and a child where a leaf has none, are
    // the tree walk's to answer.
    if (entry[keyed::kEntryValue] == keyed::kEndMarker || pointer > 0)
        return false;
    path_.indexes[path_.depth - 1] = index;
    std::memcpy(found_.value.data(), entry + keyed::kEntryValue, static_cast<size_t>(shape_.keyWidth));
    TakeSpot(keyed::TreeSpot{found_.node, index, pointer, false}, leaf);
    return true;
}

void KeyTree::Insert(const uint8_t *value, int32_t pointer) {
    pathGeneration_ = 0;
    // Never climbing: a subtree whose highest entry went keeps its bound
    // above it, and a value below that bound belongs at the subtree's end,
    // where a search that does not climb will look for it.
    KeyNodes nodes = Nodes();
    keyed::TreeSpot spot;
    keyed::SearchTree(nodes, shape_, path_, value, false, spot, entry_.data());
    keyed::InsertIntoTree(nodes, shape_, path_, value, pointer);
}

void KeyTree::DeleteFound() {
    pathGeneration_ = 0;
    KeyNodes nodes = Nodes();
    keyed::DeleteFromTree(nodes, shape_, path_);
}

bool KeyTree::Delete(const uint8_t *value) {
    pathGeneration_ = 0;
    KeyNodes nodes = Nodes();
    keyed::TreeSpot spot;
    if (!keyed::SearchTree(nodes, shape_, path_, value, MayClimb(true), spot, entry_.data()))
        return false;
    keyed::DeleteFromTree(nodes, shape_, path_);
    return true;
}

bool KeyTree::HoldsVisible(const uint8_t *value) {
    std::vector<uint8_t> visible(value, value + shape_.keyWidth);
    if (keyed::KeyHasSuffix(schema_, key_)) {
        if (visible[0] < kSuffixLength)
            return false; // no value without its suffix
        visible[0] = static_cast<uint8_t>(visible[0] - kSuffixLength);
        std::fill(visible.begin() + 1 + visible[0], visible.begin() + 1 + visible[0] + kSuffixLength, 0);
    }
    return Search(visible.data(), true);
}

} // namespace orx::f2
