#include "check.h"

#include "core/errors.h"

#include <cstring>
#include <set>

namespace orx::f1 {
namespace {

struct TreeWalk {
    Format1Handle &h;
    int key;
    std::vector<std::string> &problems;
    std::set<uint32_t> seen;
    int leafDepth = -1;
    uint64_t entries = 0;
    std::vector<uint8_t> previous; // last leaf value, for the order
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> leaves; // record address, value

    void Problem(const std::string &text) {
        if (problems.size() < 1000)
            problems.push_back("key " + std::to_string(key) + ": " + text);
    }

    int Compare(const uint8_t *a, const uint8_t *b) const { return CompareKeyValues(a, b, h.keyWidth); }

    // Returns the node's last entry value (an upper bound for the parent).
    std::vector<uint8_t> Walk(uint32_t address, int depth, bool rightmost) {
        if (depth >= kMaxDepth) {
            Problem("tree deeper than 16 levels at node " + std::to_string(address));
            return {};
        }
        if (!seen.insert(address).second) {
            Problem("node " + std::to_string(address) + " reached twice");
            return {};
        }
        std::vector<uint8_t> node = ReadBlock(h, address, kBlockKeyNode).bytes;
        const int count = node[5];
        if (count < 1 || count > h.entriesPerNode) {
            Problem("node " + std::to_string(address) + " holds " + std::to_string(count) + " entries");
            return {};
        }
        std::vector<uint8_t> last;
        for (int i = 0; i < count; ++i) {
            const uint8_t *entry = node.data() + kNodeHeader + i * h.entryWidth;
            const int32_t pointer = EntryPointer(entry);
            std::vector<uint8_t> value(entry + kEntryValue, entry + kEntryValue + h.keyWidth);
            const bool marker = entry[kEntryValue] == kEndMarker;
            if (marker != (rightmost && i == count - 1))
                Problem("end marker misplaced in node " + std::to_string(address));
            if (i > 0 && Compare(last.data(), value.data()) >= 0)
                Problem("entries out of order in node " + std::to_string(address));
            if (pointer > 0) {
                std::vector<uint8_t> bound = Walk(static_cast<uint32_t>(pointer), depth + 1, rightmost && i == count - 1);
                if (!bound.empty() && Compare(bound.data(), value.data()) > 0)
                    Problem("node " + std::to_string(pointer) + " goes beyond its bound");
            } else {
                if (leafDepth < 0)
                    leafDepth = depth;
                else if (leafDepth != depth)
                    Problem("leaves at different depths");
                if (!marker) {
                    if (!previous.empty() && Compare(previous.data(), value.data()) >= 0)
                        Problem("leaf values out of order at node " + std::to_string(address));
                    previous = value;
                    ++entries;
                    leaves.emplace_back(0u - static_cast<uint32_t>(pointer), value);
                }
            }
            last = value;
        }
        return last;
    }
};

} // namespace

std::vector<std::string> CheckFile(Format1Handle &h) {
    std::vector<std::string> problems;
    File &file = h.file();
    const Layout &layout = file.layout;
    TakeHeaderLock(h);
    uint64_t primaryEntries = 0;
    for (int key = 0; key <= layout.highestKey; ++key) {
        SelectKey(h, key);
        TreeWalk walk{h, key, problems, {}, -1, 0, {}, {}};
        try {
            if (file.Root(key))
                walk.Walk(file.Root(key), 0, true);
            if (key == 0)
                primaryEntries = walk.entries;
            if (layout.maxDataLength == 0)
                continue;
            for (const auto &[address, value] : walk.leaves) {
                ReadRecord(h, -static_cast<int64_t>(address));
                std::vector<uint8_t> built(layout.keyBufferLength, 0);
                BuildKeyValue(h, key, h.records[0].data(), built.data(), address, false);
                const bool sequenced = key == 0 && (layout.keys[0].flags & kKeySequence);
                const size_t compared = sequenced ? built[0] + 1 : h.keyWidth;
                // Key 0 has an entry for every record, an empty value among
                // them; an alternate key has none for an empty value.
                if ((built[0] == 0 && key != 0) || std::memcmp(built.data() + (sequenced ? 1 : 0), value.data() + (sequenced ? 1 : 0),
                                                 compared - (sequenced ? 1 : 0)) != 0)
                    walk.Problem("the entry of record " + std::to_string(address) + " does not match the record");
            }
        } catch (const RaisedError &raised) {
            walk.Problem(std::string("walk stopped by error ") + std::to_string(raised.number));
            TakeHeaderLock(h); // the error gave the header lock up
        }
    }
    if (primaryEntries != file.recordCount)
        problems.push_back("the header counts " + std::to_string(file.recordCount) + " records, key 0 has " +
                           std::to_string(primaryEntries));
    ReleaseHeaderLock(h, false);
    return problems;
}

} // namespace orx::f1
