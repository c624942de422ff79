/*
 * Checks a format-1 file under the header lock by walking each key tree in turn, from key 0 to the
 * highest key. For each key it rebuilds the key value of every leaf's record and compares it with
 * the stored entry. At the end it compares key 0's leaf count with the header's record count.
 * Problems are collected as strings instead of being raised, so one broken key does not stop the
 * others.
 */
#include "check.h"

#include "core/errors.h"

#include <cstring>

namespace orx::f1 {

std::vector<std::string> CheckFile(Format1Handle &h) {
    std::vector<std::string> problems;
    File &file = h.file();
    const Layout &layout = file.layout;
    TakeHeaderLock(h);
    uint64_t primaryEntries = 0;
    for (int key = 0; key <= layout.highestKey; ++key) {
        SelectKey(h, key);
        SelectedTree nodes(h);
        keyed::TreeCheck walk(nodes, nodes.Shape(), problems, "key " + std::to_string(key) + ": ");
        try {
            walk.Walk(file.Root(key));
            if (key == 0)
                primaryEntries = walk.Leaves().size();
            // With a maximum data length of 0, the tree walk alone is checked and no entry is
            // compared with a record.
            if (layout.maxDataLength == 0)
                continue;
            for (const auto &[address, value] : walk.Leaves()) {
                ReadRecord(h, -static_cast<int64_t>(address));
                std::vector<uint8_t> built(layout.keyBufferLength, 0);
                BuildKeyValue(h, key, h.records[0].data(), built.data(), address, false);
                const bool sequenced = key == 0 && (layout.keys[0].flags & kKeySequence);
                // A sequenced key 0 keeps a length in its first byte, so only that many bytes
                // after it are compared. For example, built[0] = 5 compares bytes 1..5; other keys
                // compare the whole key width.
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
    // When the walk of key 0 is stopped by an error, primaryEntries stays 0, so this mismatch is
    // also reported unless the header counts no records.
    if (primaryEntries != file.recordCount)
        problems.push_back("the header counts " + std::to_string(file.recordCount) + " records, key 0 has " +
                           std::to_string(primaryEntries));
    ReleaseHeaderLock(h, false);
    return problems;
}

} // namespace orx::f1
