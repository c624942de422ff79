// Format-2 key trees over blocks in memory: random inserts and deletes
// against an ordered model in several layouts, with the trees' shape checked
// as they grow and shrink; seeks and steps at both ends; damaged nodes.
#include "helpers/memory_blocks.h"

#include "format2/key_tree.h"
#include "format2/record_keys.h"
#include "keyed/key_node.h"
#include "keyed/key_value.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>

namespace orx::test {
namespace {

using namespace keyed;
using f2::KeyPosition;
using f2::KeyTree;

// Enough for three levels in 4 KiB blocks, two in 32 KiB blocks.
constexpr int kOperations = 4000;

// Keeps each key's root node number in memory for KeyTree, which reads and stores roots through
// this interface. A root of 0 stands for a key with no tree: CheckTree treats it so, and the tests
// expect every root back at 0 once all entries are gone.
struct RootTable : f2::KeyRoots {
    // Zero-initialised, so every key starts without a tree.
    uint32_t roots[kMaxKeys] = {};
    uint32_t Root(int key) override { return roots[key]; }
    void SetRoot(int key, uint32_t node) override { roots[key] = node; }
};

// A file's keys for these tests: key 0 over the primary key area, key 1 over
// fields 1 and 2 of the data (separated by ','), no segment flags.
struct Layout {
    const char *what;
    uint32_t blockSize;
    int key;              // the key under test
    int lengths[2];       // its segments' lengths (0: no second segment)
    // Flags for the key under test only; in an alternate-key layout, key 0 gets none.
    uint32_t keyFlags;
    // Copied into the schema as paddedKeys; checkSeek then gives the caller value at the key's
    // full width.
    bool fixedKeys;
    bool climbOnlyWhenAsked;
};

// Length of the primary key area in every record image. Image puts the data length just after it,
// at byte 1 + 200 = 201, and the data from byte 203.
constexpr int kKeyArea = 200;

// Builds the schema for one layout. When layout.key is 0, key 0 is the key under test. Otherwise
// key 0 is a plain 8-byte primary key and key 1 is the key under test, over one data field or two.
KeySchema SchemaFor(const Layout &layout) {
    KeySchema schema;
    schema.primaryKeyLength = kKeyArea;
    schema.maxDataLength = 400;
    schema.separator = ',';
    schema.paddedKeys = layout.fixedKeys;
    schema.climbOnlyWhenAsked = layout.climbOnlyWhenAsked;
    schema.dialect = {true, true, true};
    // Appends the key's segments to the shared segment list, records where they start, and sums
    // their key lengths into the description's length.
    auto addKey = [&](int key, std::initializer_list<Segment> segments, uint32_t flags) {
        KeyDescription &description = schema.keys[key];
        description.firstSegment = static_cast<int>(schema.segments.size());
        description.flags = flags;
        for (const Segment &s : segments) {
            schema.segments.push_back(s);
            description.length += SegmentKeyLength(schema, s);
            ++description.segmentCount;
        }
        // Four more bytes for every alternate key and for a primary key flagged unique; visibleOf
        // takes these same four bytes off again when KeyHasSuffix says the key has them.
        if (key > 0 || (flags & kKeyUnique))
            description.length += 4;
    };
    if (layout.key == 0) {
        addKey(0, {{0, kKeyAreaField, 0, layout.lengths[0]}}, layout.keyFlags);
    } else {
        addKey(0, {{0, kKeyAreaField, 0, 8}}, 0);
        if (layout.lengths[1] > 0)
            addKey(1, {{1, 1, 0, layout.lengths[0]}, {1, 2, 0, layout.lengths[1]}}, layout.keyFlags);
        else
            addKey(1, {{1, 1, 0, layout.lengths[0]}}, layout.keyFlags);
    }
    return schema;
}

// Builds a record image: a length byte for the key, the key padded with zeros to kKeyArea bytes, a
// 16-bit data length and the data. For key "KEY" and data "A,B" it is 1 + 200 + 2 + 3 = 206 bytes,
// with image[0] = 3.
std::vector<uint8_t> Image(const std::string &key, const std::string &data) {
    std::vector<uint8_t> image(1 + kKeyArea + 2 + data.size(), 0);
    image[0] = static_cast<uint8_t>(key.size());
    std::copy(key.begin(), key.end(), image.begin() + 1);
    Put16(image.data() + 1 + kKeyArea, static_cast<uint16_t>(data.size()));
    std::copy(data.begin(), data.end(), image.begin() + 3 + kKeyArea);
    return image;
}

// One key's tree over blocks in memory.
struct TreeInMemory {
    // Members are built in declaration order, so schema, blocks and roots exist before tree takes
    // references to them; moving tree above them would hand it unbuilt objects. Select picks the
    // key that later calls work on.
    explicit TreeInMemory(const Layout &layout)
        : schema(SchemaFor(layout)), blocks(layout.blockSize), tree(blocks, roots, schema) {
        tree.Select(layout.key);
    }
    KeySchema schema;
    MemoryBlocks blocks;
    RootTable roots;
    KeyTree tree;
};

// Key values in entry order.
struct EntryOrder {
    // Number of value bytes compared. The model map passes the tree's keyWidth, so its order is
    // the tree's entry order.
    int width;
    bool operator()(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b) const {
        return CompareKeyValues(a.data(), b.data(), width) < 0;
    }
};

// The shape every tree keeps: key nodes reached once, counts within the
// node, entries strictly ascending, each inside the bound its parent entry
// gives, the entry that ends the key last on every level's rightmost node,
// all leaves at one depth. Counts the leaf entries (end entry included) and
// the levels.
struct TreeCount {
    size_t leafEntries = 0;
    int levels = 0;
};
// Walks the tree from root and checks the shape rules above with gtest expectations. A root of 0
// must leave no block of type 0xFE, the key node type, in memory at all.
TreeCount CheckTree(MemoryBlocks &blocks, uint32_t root, const TreeShape &shape) {
    if (root == 0) {
        EXPECT_EQ(0u, blocks.CountOfType(0xFE));
        return {};
    }
    // Nodes already visited: a node met twice means a cycle or a shared child.
    std::set<uint32_t> seen;
    int leafDepth = -1;
    size_t leafEntries = 0;
    std::function<void(uint32_t, int, const uint8_t *, bool)> walk = [&](uint32_t node, int depth,
                                                                         const uint8_t *bound, bool rightmost) {
        EXPECT_TRUE(seen.insert(node).second) << "node " << node << " reached twice";
        const std::vector<uint8_t> image = blocks.Image(node);
        EXPECT_EQ(0xFE, image[0]);
        // The entry count is the node's count byte. It must lie in 1..capacity before any entry is
        // read. An ASSERT inside walk returns from this node only, so the rest of the tree is
        // still walked.
        const int count = image[kNodeCount];
        ASSERT_GE(count, 1);
        ASSERT_LE(count, shape.capacity);
        const NodeEntries entries{image.data() + kNodeHeader, count, shape.entryWidth};
        for (int i = 0; i < count; ++i) {
            const uint8_t *value = entries.Entry(i) + kEntryValue;
            if (i > 0) {
                EXPECT_LT(CompareKeyValues(entries.Entry(i - 1) + kEntryValue, value, shape.keyWidth), 0);
            }
            if (bound) {
                EXPECT_LE(CompareKeyValues(value, bound, shape.keyWidth), 0);
            }
            // An entry whose value starts with kEndMarker is the end entry. It must be exactly the
            // last entry of each node on the rightmost path, and appear nowhere else.
            const bool ends = value[0] == kEndMarker;
            EXPECT_EQ(rightmost && i == count - 1, ends) << "end entry of node " << node << " at " << i;
        }
        // A first pointer of 0 or below marks a leaf. Leaf entries hold negated record addresses
        // (inserts pass -address), and inner entries hold positive node numbers.
        if (entries.Pointer(0) <= 0) {
            if (leafDepth < 0)
                leafDepth = depth;
            EXPECT_EQ(leafDepth, depth) << "leaves at different depths";
            leafEntries += count;
            for (int i = 0; i < count; ++i)
                EXPECT_LE(entries.Pointer(i), 0);
            return;
        }
        for (int i = 0; i < count; ++i) {
            ASSERT_GT(entries.Pointer(i), 0);
            // Each child gets its parent entry's value as its upper bound. It counts as rightmost
            // only when its parent is rightmost and it hangs from the parent's last entry.
            walk(static_cast<uint32_t>(entries.Pointer(i)), depth + 1, entries.Entry(i) + kEntryValue,
                 rightmost && i == count - 1);
        }
    };
    walk(root, 0, nullptr, true);
    EXPECT_LE(leafDepth, kMaxTreeDepth - 1);
    // Every key node in memory must have been reached, so nodes the tree lost in splits or merges
    // show up here.
    EXPECT_EQ(seen.size(), blocks.CountOfType(0xFE)) << "key nodes outside the tree";
    // levels = leafDepth + 1: a root leaf alone has depth 0 and gives one level.
    return {leafEntries, leafDepth + 1};
}

// Steps from `from` in direction (1 forwards, -1 backwards) until Step fails, collecting each
// entry's value. The starting position's own value is never included.
std::vector<std::vector<uint8_t>> WalkKey(KeyTree &tree, KeyPosition from, int direction) {
    std::vector<std::vector<uint8_t>> values;
    while (tree.Step(from, direction)) {
        from = tree.Found();
        values.push_back(from.value);
    }
    return values;
}

class KeyTreeModel : public ::testing::TestWithParam<Layout> {};

TEST_P(KeyTreeModel, RandomInsertsAndDeletesKeepOrderAndShape) {
    const Layout &layout = GetParam();
    SCOPED_TRACE(layout.what);
    TreeInMemory memory(layout);
    const KeySchema &schema = memory.schema;
    MemoryBlocks &blocks = memory.blocks;
    RootTable &roots = memory.roots;
    KeyTree &tree = memory.tree;
    const TreeShape shape = tree.Shape();
    const bool unique = KeyIsUnique(schema, layout.key);
    const bool suffixed = KeyHasSuffix(schema, layout.key);

    std::mt19937 random(7);
    // Few letters and short texts: many equal visible values and long runs
    // of equal bytes.
    auto text = [&](int longest) {
        // Unique keys always get full-length texts. Other keys get them one time in four and
        // otherwise at most four letters, which gives many equal visible values. Letters are only
        // A to C.
        const bool full = unique || random() % 4 == 0;
        std::string s(1 + random() % (full ? longest : std::min(longest, 4)), 'A');
        for (char &c : s)
            c = static_cast<char>('A' + random() % 3);
        return s;
    };
    // Takes the four-byte suffix off a suffixed value: the length byte drops by 4 and the four
    // bytes after the visible part are zeroed. Entries that differ only in the suffix then map to
    // one visible value.
    auto visibleOf = [&](std::vector<uint8_t> value) {
        if (suffixed) {
            value[0] = static_cast<uint8_t>(value[0] - 4);
            std::fill(value.begin() + 1 + value[0], value.begin() + 5 + value[0], 0);
        }
        return value;
    };
    // The reference model: every value the tree should hold, in entry order, with its record
    // address.
    std::map<std::vector<uint8_t>, uint32_t, EntryOrder> model(EntryOrder{shape.keyWidth});
    // How many held entries share each visible value. A unique key never goes above one, and Seek
    // must find a value exactly when its count is above zero.
    std::map<std::vector<uint8_t>, int> visibleCount;
    // Counts inserts. It makes each record address and goes into BuildKeyValue for every value
    // built.
    uint32_t sequence = 0;
    int levels = 0;

    auto checkOrder = [&] {
        std::vector<std::vector<uint8_t>> expected;
        for (auto &entry : model)
            expected.push_back(entry.first);
        // Both walks must match the model exactly. One runs forwards from before the first entry.
        // The other runs backwards from a position whose value is all end markers, which sorts
        // after every real entry.
        EXPECT_EQ(expected, WalkKey(tree, KeyPosition::BeforeFirst(layout.key, shape.keyWidth), 1));
        std::reverse(expected.begin(), expected.end());
        KeyPosition afterLast = KeyPosition::BeforeFirst(layout.key, shape.keyWidth);
        std::fill(afterLast.value.begin(), afterLast.value.end(), kEndMarker);
        EXPECT_EQ(expected, WalkKey(tree, afterLast, -1));
        tree.Select(layout.key);
        const TreeCount count = CheckTree(blocks, roots.roots[layout.key], shape);
        // Leaves hold one entry per model value plus the end entry, and an empty tree has no
        // leaves. With 40 values the leaves hold 41 entries.
        EXPECT_EQ(model.empty() ? 0 : model.size() + 1, count.leafEntries);
        levels = std::max(levels, count.levels);
    };
    auto checkSeek = [&](const std::vector<uint8_t> &visible) {
        tree.Select(layout.key);
        std::vector<uint8_t> value(shape.keyWidth + 1);
        // Fixed-length keys are given at their full width less the length byte and any suffix;
        // other keys at their visible length byte.
        const int length = layout.fixedKeys ? shape.keyWidth - 1 - (suffixed ? 4 : 0) : visible[0];
        tree.CallerValue(visible.data() + 1, length, value.data());
        const bool found = tree.Seek(value.data());
        EXPECT_EQ(visibleCount.count(visible) > 0, found);
        // The expected position is the first model value not below the sought one. The caller
        // value has one byte more than a stored value, so the last byte is cut off before the
        // lookup.
        auto next = model.lower_bound(std::vector<uint8_t>(value.begin(), value.end() - 1));
        // No model value at or above the sought one: Seek must stop at the end entry, whose value
        // is all end markers.
        if (next == model.end()) {
            EXPECT_TRUE(std::all_of(tree.Found().value.begin(), tree.Found().value.end(),
                                    [](uint8_t b) { return b == kEndMarker; }));
            // Past the last value: the prior entry is the last one, and
            // there is no next.
            const KeyPosition there = tree.Found();
            if (!model.empty()) {
                ASSERT_TRUE(tree.Step(there, -1));
                EXPECT_EQ(model.rbegin()->first, tree.Found().value);
            }
            EXPECT_FALSE(tree.Step(there, 1));
        } else {
            EXPECT_EQ(next->first, tree.Found().value);
            // The record Found reports is the address as the model holds it, without the minus
            // sign the leaf entry was inserted with.
            EXPECT_EQ(next->second, tree.Found().record);
        }
    };

    auto valueOf = [&](const std::string &first, const std::string &second) {
        // For key 0 the first text is the primary key. For key 1 every record has the key "KEY",
        // and the two texts become data fields 1 and 2, as "first,second".
        const std::vector<uint8_t> image = Image(layout.key == 0 ? first : "KEY", first + "," + second);
        std::vector<uint8_t> value(shape.keyWidth);
        BuildKeyValue(schema, layout.key, image.data(), value.data(), sequence, sequence);
        return value;
    };
    auto randomValue = [&] {
        return valueOf(text(layout.lengths[0]), text(std::max(1, layout.lengths[1])));
    };

    for (int op = 0; op < kOperations; ++op) {
        tree.Select(layout.key);
        // The first 40 operations always insert. After that, three in four operations insert until
        // 60 percent of kOperations (2400 of 4000), and three in ten after that. The tree grows
        // deep first, then shrinks.
        const bool grow = model.size() < 40 || random() % 100 < (op < kOperations * 3 / 5 ? 75 : 30);
        if (grow) {
            // Each insert gets a fresh address, e.g. sequence 3 gives 0x301. The value built next
            // uses the same sequence.
            const uint32_t address = 0x100u * (++sequence) + 1;
            const std::vector<uint8_t> value = randomValue();
            const std::vector<uint8_t> visible = visibleOf(value);
            const bool held = visibleCount.count(visible) > 0;
            // HoldsVisible must agree with the model before the insert, for duplicates as well as
            // new values.
            ASSERT_EQ(held, tree.HoldsVisible(value.data())) << "op " << op;
            // A unique key takes no second equal visible value, so the operation is skipped; the
            // sequence number stays used.
            if (held && unique)
                continue;
            tree.Insert(value.data(), -static_cast<int32_t>(address));
            model.emplace(value, address);
            ++visibleCount[visible];
        } else {
            auto victim = model.begin();
            std::advance(victim, random() % model.size());
            ASSERT_TRUE(tree.Delete(victim->first.data())) << "op " << op;
            auto visible = visibleCount.find(visibleOf(victim->first));
            // The visible value's count drops, and the value goes when its count reaches zero, so
            // later seeks for it expect a miss.
            if (--visible->second == 0)
                visibleCount.erase(visible);
            model.erase(victim);
        }
        // Every 97th operation, from op 0 on, checks order and shape. It then seeks three ways: a
        // held value, a random value that may or may not be held, and one above every value.
        if (op % 97 == 0) {
            checkOrder();
            auto some = model.begin();
            std::advance(some, random() % model.size());
            checkSeek(visibleOf(some->first));
            checkSeek(visibleOf(randomValue()));
            checkSeek(visibleOf(valueOf("DDD", "DDD"))); // beyond every value
        }
    }
    checkOrder();
    // At some check the deepest count seen by checkOrder must have reached three levels in 4 KiB
    // blocks and two in 32 KiB ones.
    EXPECT_GE(levels, layout.blockSize == 4096 ? 3 : 2) << "the tree never grew";
    // Every entry out: the tree shrinks level by level to nothing.
    while (!model.empty()) {
        tree.Select(layout.key);
        ASSERT_TRUE(tree.Delete(model.begin()->first.data()));
        model.erase(model.begin());
    }
    // With a capacity of at least 8 entries, emptying the tree must free every key node and clear
    // the root.
    if (shape.capacity >= 8) {
        EXPECT_EQ(0u, roots.roots[layout.key]);
        EXPECT_EQ(0u, blocks.CountOfType(0xFE));
    }
    // The empty tree must still walk to nothing both ways and pass CheckTree's rule of no key
    // nodes.
    checkOrder();
}

// Seven layouts, named Layout0 to Layout6 by index; the what text goes into each run's trace
// instead.
INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyTreeModel,
    ::testing::Values(
        Layout{"4 KiB blocks, unique primary key of 200 bytes", 4096, 0, {200, 0}, 0, false, false},
        Layout{"32 KiB blocks, unique primary key of 8 bytes", 32768, 0, {8, 0}, 0, false, false},
        Layout{"4 KiB blocks, primary key carrying the sequence", 4096, 0, {100, 0}, kKeyUnique | kKeySequence,
               false, false},
        Layout{"4 KiB blocks, alternate key with equal values", 4096, 1, {120, 0}, 0, false, false},
        Layout{"32 KiB blocks, unique alternate key", 32768, 1, {120, 0}, kKeyUnique, false, false},
        Layout{"4 KiB blocks, fixed-length two-segment alternate key", 4096, 1, {100, 60}, 0, true, false},
        Layout{"4 KiB blocks, alternate key that climbs only when asked", 4096, 1, {150, 0}, 0, false, true}),
    [](const ::testing::TestParamInfo<Layout> &info) { return "Layout" + std::to_string(info.index); });


// Reads the 32-bit pointer of entry index in a key node. Entries start at kNodeHeader and lie
// entryWidth bytes apart, each starting with its pointer.
uint32_t ChildAt(MemoryBlocks &blocks, uint32_t node, const TreeShape &shape, int index) {
    return Get32(blocks.Image(node).data() + kNodeHeader + index * shape.entryWidth);
}
// Writes that pointer into the node's bytes, which Change gives for writing.
void SetChild(MemoryBlocks &blocks, uint32_t node, const TreeShape &shape, int index, uint32_t child) {
    Put32(blocks.Change(node, 0xFE) + kNodeHeader + index * shape.entryWidth, child);
}

// Ascending appends fill the root leaf to X entries (the end entry among
// them); the next one splits it where the value goes, at most a quarter from
// the end: the new left node takes X - (X + 3) / 4 entries, the old node
// keeps the rest with the end entry and takes the new value.
TEST(KeyTreeShape, AscendingAppendsSplitAQuarterFromTheEnd) {
    TreeInMemory memory(Layout{"", 4096, 0, {8, 0}, 0, false, false});
    MemoryBlocks &blocks = memory.blocks;
    RootTable &roots = memory.roots;
    KeyTree &tree = memory.tree;
    // An 8-byte primary key in 4 KiB blocks. The split arithmetic below rests on 255 entries per
    // node.
    const int x = tree.Shape().capacity;
    ASSERT_EQ(255, x);
    auto count = [&](uint32_t node) { return int(blocks.Image(node)[kNodeCount]); };
    std::vector<uint8_t> value(tree.Shape().keyWidth);
    auto append = [&](uint32_t i) {
        value[0] = 8;
        Put32(value.data() + 5, i);
        // Each value has 8 counted bytes with i stored from offset 5. The record address is i << 8
        // | 1, e.g. 0x501 for i = 5.
        tree.Insert(value.data(), -static_cast<int32_t>(i << 8 | 1));
    };
    append(1);
    EXPECT_EQ(2, count(roots.roots[0])) << "the value and the end entry";
    for (uint32_t i = 2; i < uint32_t(x); ++i)
        append(i);
    const uint32_t leaf = roots.roots[0];
    EXPECT_EQ(x, count(leaf));
    // The 255th append finds the leaf full at 255 entries and splits it, giving 256 entries in
    // all. The new left node takes 255 - (255 + 3) / 4 = 191 of them, and the old node keeps 64 +
    // 1 = 65 with the end entry.
    append(x);
    // The root changes: a new root of two entries now points at both halves.
    ASSERT_NE(leaf, roots.roots[0]);
    EXPECT_EQ(2, count(roots.roots[0]));
    const uint32_t left = ChildAt(blocks, roots.roots[0], tree.Shape(), 0);
    EXPECT_EQ(leaf, ChildAt(blocks, roots.roots[0], tree.Shape(), 1)) << "the old node keeps its place";
    EXPECT_EQ(x - (x + 3) / 4, count(left));
    EXPECT_EQ((x + 3) / 4 + 1, count(leaf));
}

// A caller's key: at most the key width, less the suffix callers never give
// (error 7 beyond); with fixed-length keys it stands for every segment at
// its full length, whatever length the caller gives.
TEST(KeyTreeCallerValue, LengthsAreCheckedAndFixedKeysTakeTheirFullLength) {
    struct Case {
        const char *what;
        Layout layout;
        int32_t length;
        int32_t error;      // 0: accepted
        int countedLength;  // the value's length byte when accepted
    };
    // Each case gives a caller length and either the error it must raise or 0 and the length byte
    // CallerValue must write. The 8-byte primary key accepts 9 and refuses 10 with error 7; the
    // 40-byte alternate key accepts 41 but not 42.
    const Case cases[] = {
        {"primary key at its width", {"", 4096, 0, {8, 0}, 0, false, false}, 9, 0, 9},
        {"primary key beyond its width", {"", 4096, 0, {8, 0}, 0, false, false}, 10, 7, 0},
        {"a negative length", {"", 4096, 0, {8, 0}, 0, false, false}, -1, 7, 0},
        {"alternate key up to its width less the suffix", {"", 4096, 1, {40, 0}, 0, false, false}, 41, 0, 41},
        {"alternate key with the suffix's bytes", {"", 4096, 1, {40, 0}, 0, false, false}, 42, 7, 0},
        {"fixed-length key given short", {"", 4096, 1, {100, 60}, 0, true, false}, 3, 0, 160},
    };
    for (const Case &c : cases) {
        TreeInMemory memory(c.layout);
        // The output buffer has keyWidth + 1 bytes, as checkSeek also uses.
        std::vector<uint8_t> bytes(200, 'A'), value(memory.tree.Shape().keyWidth + 1);
        try {
            memory.tree.CallerValue(bytes.data(), c.length, value.data());
            EXPECT_EQ(0, c.error) << c.what;
            EXPECT_EQ(c.countedLength, value[0]) << c.what;
        } catch (const RaisedError &raised) {
            // Reached only when CallerValue throws. A case expecting 0 that throws fails here on
            // the number.
            EXPECT_EQ(c.error, raised.number) << c.what;
        }
    }
}

// A record's entries across its keys: a unique primary key, a unique
// alternate key, and an alternate key of equal values that leaves out the
// records whose field is empty.
TEST(RecordKeys, EntriesFollowTheRecordsAndUniqueKeysRefuseDuplicates) {
    KeySchema schema;
    schema.primaryKeyLength = kKeyArea;
    schema.maxDataLength = 400;
    schema.separator = ',';
    schema.dialect = {true, true, true};
    // Key 2's segment skips records whose field 2 is empty, so such records get no entry in key 2.
    Segment skipEmpty{2, 2, 0, 4};
    skipEmpty.flags = kSegSkipEmpty;
    schema.segments = {{0, kKeyAreaField, 0, 8}, {1, 1, 0, 4}, skipEmpty};
    // Three keys of length 8: key 0 over the primary key area, key 1 unique over field 1, and key
    // 2 over field 2, allowing equal values.
    schema.keys[0] = {8, 0, 1, 0};
    schema.keys[1] = {8, kKeyUnique, 1, 1};
    schema.keys[2] = {8, 0, 1, 2};
    MemoryBlocks blocks;
    RootTable roots;
    KeyTree tree(blocks, roots, schema);
    // RecordKeys spreads each record's entries over all keys of the schema through the one tree.
    f2::RecordKeys keys(tree, schema);

    std::vector<std::vector<uint8_t>> images;
    // Makes a record from a new image. Its address is sequence << 8 | 1, which order shifts back
    // to the sequence.
    auto record = [&](const std::string &key, const std::string &data, uint32_t sequence) {
        images.push_back(Image(key, data));
        return f2::KeyedRecord{images.back().data(), sequence, sequence << 8 | 1};
    };
    auto order = [&](int key) {
        tree.Select(key);
        std::vector<uint32_t> records;
        KeyPosition at = KeyPosition::BeforeFirst(key, tree.Shape().keyWidth);
        while (tree.Step(at, 1)) {
            at = tree.Found();
            records.push_back(at.record >> 8);
        }
        return records;
    };
    // Returns 0 when CheckUnique passes, otherwise the error number it raised. old is the record
    // being replaced, if any.
    auto refused = [&](const f2::KeyedRecord &r, const f2::KeyedRecord *old) {
        try {
            keys.CheckUnique(r, old);
            return 0;
        } catch (const RaisedError &raised) {
            return raised.number;
        }
    };

    // KeyedRecords point into the images' elements, so the outer vector must not reallocate. 16
    // leaves room for the seven records made here.
    images.reserve(16);
    const f2::KeyedRecord r1 = record("K1", "bb,x", 1), r2 = record("K2", "aa,x", 2), r3 = record("K3", "cc,", 3);
    for (const auto &r : {r1, r2, r3}) {
        ASSERT_EQ(0, refused(r, nullptr));
        keys.Add(r);
    }
    // Key 0 orders K1, K2, K3. Key 1 orders field 1 as aa (record 2), bb (1), cc (3).
    EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), order(0));
    EXPECT_EQ((std::vector<uint32_t>{2, 1, 3}), order(1));
    // Records 1 and 2 both have x in field 2 and come in sequence order; record 3's field 2 is
    // empty.
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), order(2)) << "equal values by sequence, the empty one left out";

    // Error 26 is a duplicate in a unique key: record 1 holds K1 and record 2 holds aa.
    EXPECT_EQ(26, refused(record("K1", "zz,y", 4), nullptr)) << "primary key";
    EXPECT_EQ(26, refused(record("K4", "aa,y", 4), nullptr)) << "unique alternate key";
    EXPECT_EQ(0, refused(record("K4", "dd,x", 4), nullptr)) << "equal values where the key allows them";

    // Replacing r1 with a value of its own unique key unchanged passes the
    // check; its other entries move.
    const f2::KeyedRecord r1b = record("K1", "bb,", 1);
    // With r1 as the old record, its own bb in key 1 is no duplicate. Its field 2 becomes empty,
    // so key 2 loses record 1.
    EXPECT_EQ(0, refused(r1b, &r1));
    keys.Replace(r1, r1b);
    EXPECT_EQ((std::vector<uint32_t>{2}), order(2));
    const f2::KeyedRecord r3b = record("K0", "cc,w", 3);
    // K0 sorts first in key 0, and field 2 becomes w, which sorts before record 2's x.
    keys.Replace(r3, r3b);
    EXPECT_EQ((std::vector<uint32_t>{3, 1, 2}), order(0));
    EXPECT_EQ((std::vector<uint32_t>{3, 2}), order(2));

    // Removing every record must leave every key without a tree.
    keys.Remove(r2);
    keys.Remove(r1b);
    keys.Remove(r3b);
    for (int key = 0; key < 3; ++key)
        EXPECT_EQ(0u, roots.roots[key]);
}

// Damaged nodes end the operation with an error number: no crash, no loop,
// no entry read or written outside a node.
struct DamagedCase {
    const char *what;
    std::function<void(MemoryBlocks &, RootTable &, const TreeShape &)> damage;
    int32_t expected;
};

TEST(KeyTreeDamage, DamagedNodesGiveErrorNumbers) {
    const Layout layout{"", 4096, 1, {200, 0}, 0, false, false};
    // Each case damages key 1's three-level tree in one way. The cases are a count above capacity,
    // an empty leftmost leaf, a cycle back to the root, a data block as child, a negative (leaf)
    // pointer 0xFFFFFF00 in the root, and a chain of 17 single-entry nodes. Every one must raise
    // error 41.
    const DamagedCase cases[] = {
        {"a count above what a node holds",
         [](MemoryBlocks &b, RootTable &r, const TreeShape &s) {
             b.Change(r.roots[1], 0xFE)[kNodeCount] = static_cast<uint8_t>(s.capacity + 1);
         },
         41},
        {"a leaf without entries",
         [](MemoryBlocks &b, RootTable &r, const TreeShape &s) {
             uint32_t node = r.roots[1];
             // Follows the first child while its pointer is positive, reaching the leftmost leaf.
             while (static_cast<int32_t>(ChildAt(b, node, s, 0)) > 0)
                 node = ChildAt(b, node, s, 0);
             b.Change(node, 0xFE)[kNodeCount] = 0;
         },
         41},
        {"a child pointing back at the root",
         [](MemoryBlocks &b, RootTable &r, const TreeShape &s) {
             // Aims the first pointer of the root's first child back at the root, making a cycle.
             const uint32_t inner = ChildAt(b, r.roots[1], s, 0);
             SetChild(b, inner, s, 0, r.roots[1]);
         },
         41},
        {"a child that is a data block",
         [](MemoryBlocks &b, RootTable &r, const TreeShape &s) {
             // A new block of type 0x80, not the key node type, hung under the root.
             uint32_t data;
             b.Add(0x80, &data);
             SetChild(b, r.roots[1], s, 0, data);
         },
         41},
        {"a leaf entry among inner ones",
         [](MemoryBlocks &b, RootTable &r, const TreeShape &s) { SetChild(b, r.roots[1], s, 0, 0xFFFFFF00u); },
         41},
        {"seventeen levels",
         [](MemoryBlocks &b, RootTable &r, const TreeShape &s) {
             // Builds the chain bottom-up. Each node holds one end entry pointing at the node made
             // before it, and the lowest points at 0, so the only leaf sits 17 levels down.
             uint32_t below = 0;
             for (int level = 0; level < 17; ++level) {
                 uint32_t node;
                 uint8_t *image = b.Add(0xFE, &node);
                 image[kNodeCount] = 1;
                 std::fill(image + kNodeHeader, image + kNodeHeader + s.entryWidth, kEndMarker);
                 Put32(image + kNodeHeader, below);
                 below = node;
             }
             r.roots[1] = below;
         },
         41},
    };
    for (const DamagedCase &c : cases) {
        SCOPED_TRACE(c.what);
        TreeInMemory memory(layout);
        MemoryBlocks &blocks = memory.blocks;
        RootTable &roots = memory.roots;
        KeyTree &tree = memory.tree;
        std::vector<uint8_t> value(tree.Shape().keyWidth);
        // 300 inserts in scattered order. The first four value bytes are i * 7919 % 1000 (919 for
        // i = 1, 838 for i = 2) and the next four are i itself, so every value differs.
        for (uint32_t i = 1; i <= 300; ++i) {
            value[0] = 8;
            Put32(value.data() + 1, i * 7919 % 1000);
            Put32(value.data() + 5, i);
            tree.Insert(value.data(), -static_cast<int32_t>(i << 8 | 1));
        }
        ASSERT_GE(blocks.CountOfType(0xFE), 20u); // three levels
        // The lowest value is read before the damage, so the delete below has a target.
        const std::vector<uint8_t> lowest = WalkKey(tree, KeyPosition::BeforeFirst(1, tree.Shape().keyWidth), 1)[0];
        c.damage(blocks, roots, tree.Shape());
        // Every operation that walks from the root to the lowest entry meets
        // the damage: a search, a walk through the whole key, an insert and
        // a delete.
        const std::vector<std::function<void()>> operations = {
            [&] { tree.Search(std::vector<uint8_t>(tree.Shape().keyWidth, 0).data()); },
            [&] { WalkKey(tree, KeyPosition::BeforeFirst(1, tree.Shape().keyWidth), 1); },
            [&] { tree.Insert(std::vector<uint8_t>(tree.Shape().keyWidth, 0).data(), -0x101); },
            [&] { tree.Delete(lowest.data()); },
        };
        // Select before each operation starts it from the root. Each operation must throw instead
        // of finishing, with the case's number.
        for (size_t o = 0; o < operations.size(); ++o) {
            try {
                tree.Select(1);
                operations[o]();
                ADD_FAILURE() << "operation " << o << " went through";
            } catch (const RaisedError &raised) {
                EXPECT_EQ(c.expected, raised.number) << "operation " << o;
            }
        }
    }
}

TEST(KeyTreeDamage, RootLeftWithoutItsEndEntry) {
    TreeInMemory memory(Layout{"", 4096, 1, {40, 0}, 0, false, false});
    MemoryBlocks &blocks = memory.blocks;
    RootTable &roots = memory.roots;
    KeyTree &tree = memory.tree;
    const TreeShape shape = tree.Shape();
    // A root leaf of two real entries and no end entry.
    uint8_t *root = blocks.Add(0xFE, &roots.roots[1]);
    root[kNodeCount] = 2;
    for (int i = 0; i < 2; ++i) {
        uint8_t *entry = root + kNodeHeader + i * shape.entryWidth;
        // Leaf pointers are the negated addresses 0x101 and 0x201. The values have length 5 with
        // first bytes A and B, so the delete finds A.
        Put32(entry, static_cast<uint32_t>(-(0x100 * (i + 1) + 1)));
        entry[kEntryValue] = 5;
        entry[kEntryValue + 1] = static_cast<uint8_t>('A' + i);
    }
    std::vector<uint8_t> value(shape.keyWidth);
    value[0] = 5;
    value[1] = 'A';
    try {
        tree.Delete(value.data());
        ADD_FAILURE() << "the delete went through";
    } catch (const RaisedError &raised) {
        // A root missing its end entry gives 22, not the 41 of the damaged-node cases.
        EXPECT_EQ(22, raised.number);
    }
}

} // namespace
} // namespace orx::test
