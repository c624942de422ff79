// A handle's way through the key trees of a format-2 file: selecting a key,
// turning a caller's key bytes into a value to search, searching (with the
// rule that a value without its suffix names the first entry that begins
// with it), stepping from a position in key order, and inserting and
// deleting entries. Nodes come from the block source, roots from the key
// root table; errors end the operation through the block source.
#pragma once

#include "block_source.h"
#include "key_nodes.h"
#include "key_roots.h"

#include "keyed/keyed.h"

#include <cstdint>
#include <vector>

namespace orx::f2 {

// A place in one key's order: an entry, its record and its key value.
struct KeyPosition {
    int key = 0;
    uint32_t record = 0; // the entry's record address, 0 for none
    uint32_t node = 0;   // the leaf, and the entry's index in it
    int index = 0;
    std::vector<uint8_t> value; // key width bytes

    // Before the first entry of a key, as a handle stands after open.
    static KeyPosition BeforeFirst(int key, int keyWidth);
};

class KeyTree {
  public:
    KeyTree(BlockSource &blocks, KeyRoots &roots, const keyed::KeySchema &schema)
        : blocks_(blocks), roots_(roots), schema_(schema) {}

    // Makes key `key` (from 0) the one searched and changed; error 6 for a
    // key number no file has.
    void Select(int key);
    int Key() const { return key_; }
    BlockSource &Blocks() { return blocks_; }
    const keyed::TreeShape &Shape() const { return shape_; }

    // A caller's key bytes as a value to search (key width + 1 bytes): the
    // length checked (error 7), filled out with fixed-length keys, in the
    // stored form.
    void CallerValue(const uint8_t *bytes, int32_t length, uint8_t *out);

    // Searches a value (key width bytes); also found when the entry is the
    // value followed by a suffix. Found() tells where the search stands.
    bool Search(const uint8_t *value, bool askClimb = false);
    // A search that, not finding the value, stands on the next higher entry
    // (the entry that ends the key when no value is higher).
    bool Seek(const uint8_t *value);
    // Moves from a position by direction (-1 prior, 0 the same, +1 next)
    // in its key. False at either end of the key. From the entry the last
    // search or step found, while no block has changed since, the step goes
    // on from the path that reached it instead of searching from the root.
    bool Step(const KeyPosition &from, int direction);
    const KeyPosition &Found() const { return found_; }
    // The image of the leaf the last search or step stood in, as it was
    // read then: good for hints only, since a later block read may reuse a
    // cache buffer (null when there is none).
    const uint8_t *LeafImage() const { return leafImage_; }

    // Inserts an entry where its value belongs (pointer: the negated record
    // address).
    void Insert(const uint8_t *value, int32_t pointer);
    // Deletes the entry the last search or step stands on.
    void DeleteFound();
    // Deletes the entry of exactly this value; false when there is none.
    bool Delete(const uint8_t *value);
    // Whether an entry holds the visible part of value: all of it, or for a
    // key whose values end with a suffix, all but the suffix.
    bool HoldsVisible(const uint8_t *value);

  private:
    KeyNodes Nodes() { return KeyNodes(blocks_, roots_, key_); }
    bool MayClimb(bool asked) const;
    void TakeSpot(const keyed::TreeSpot &spot, const uint8_t *leaf);
    // A step to the next or prior entry of the leaf the path stands in,
    // from its image as read before; false when the step leaves the leaf or
    // the image may no longer show it (the step then reads the tree).
    bool StepInHeldLeaf(int direction);
    // Whether the path still leads to `from`: the entry found last, in
    // blocks that have not changed since.
    bool StandsOn(const KeyPosition &from) const;

    BlockSource &blocks_;
    KeyRoots &roots_;
    const keyed::KeySchema &schema_;
    int key_ = 0;
    int32_t shapeLength_ = -1; // the key length shape_ was worked out for
    keyed::TreeShape shape_;
    keyed::TreePath path_;
    keyed::TreeSpot spot_; // where the last search or step stands
    KeyPosition found_;
    // The block source's content generation when path_ reached found_, an
    // entry of the key; 0 when the path leads nowhere certain.
    uint64_t pathGeneration_ = 0;
    const uint8_t *leafImage_ = nullptr;
    uint64_t leafStamp_ = 0; // the block source's image stamp when leafImage_ was read
    std::vector<uint8_t> entry_; // scratch: the entry an insertion or deletion searched
    std::vector<uint8_t> value_; // scratch: the value a step searches
};

} // namespace orx::f2
