// Removing an alternate key from a format-2 file. Its nodes are released,
// its description leaves the chain and the later keys' roots move down, all
// in one commit: the fixed header (with one key less) and the header run go
// to the file in one write, so that a file cut short at any write still has
// either every key or the new set of keys.
#include "format2.h"

#include "key_nodes.h"

#include "core/errors.h"
#include "core/locks.h"

#include <cstring>

namespace orx::f2 {
namespace {

constexpr int kKeyCountByte = 54, kSegmentCountBytes = 55;

// Releases every node of a key's tree, each once; a damaged tree ends the
// drop before anything is written.
void ReleaseTree(Format2Handle &h, int key) {
    h.tree->Select(key);
    KeyNodes nodes(h.blocks, h, key);
    std::vector<std::string> problems;
    keyed::TreeCheck walk(nodes, h.tree->Shape(), problems, "");
    walk.Walk(h.Root(key));
    if (!problems.empty())
        RaiseError(h, kErrBufferContents);
    for (uint32_t node : walk.Nodes())
        h.blocks.Release(node);
}

// The roots of the keys above `key` move down one place; the table loses its
// lowest entry (the highest key's), since it ends at the header extension.
void DropRoot(File &file, int key) {
    const int count = file.layout.keyCount;
    uint8_t *roots = file.Roots();
    for (int k = key; k < count - 1; ++k)
        keyed::Put32(roots + 4 * (count - 1 - k), keyed::Get32(roots + 4 * (count - 2 - k)));
    file.tables.erase(file.tables.begin(), file.tables.begin() + 4);
    file.layout.keyCount = count - 1;
    file.state |= kStateHeaderDirty;
    ++file.contentGeneration;
}

// The span from offset 0 to the end of the header run, as the file holds it.
std::vector<uint8_t> HeaderSpan(Format2Handle &h) {
    File &file = h.file();
    const size_t length = file.layout.TablesOffset() + file.RunLength();
    std::vector<uint8_t> span(length);
    if (platform::ReadAt(file.fd, 0, span.data(), length) != int64_t(length))
        RaiseError(h, kErrReadFailed);
    return span;
}

} // namespace

void ReloadLayout(Format2Handle &h) {
    File &file = h.file();
    Layout layout;
    if (DecodeFixedHeader(file.header, layout) != kErrOkay)
        RaiseError(h, kErrBadFileType);
    file.layout.keysLoaded = false; // until the new descriptions are in
    file.layout.keyCount = layout.keyCount;
    file.tables.resize(file.layout.blockSize - layout.TablesOffset());
    ReadTables(h);
    LoadKeyDescriptions(h, layout);
    file.layout = layout;
    ++file.layoutGeneration;
    ++file.contentGeneration;
}

int32_t DropKeySlot(Format2Handle &h, int32_t key) {
    if (!h.openedForWriting)
        RaiseError(h, kErrReadOnlyFile);
    if (h.mode & kModeReadOnly)
        RaiseError(h, kErrWriteFailed);
    EnvSection section(*h.env);
    // A transaction's changes would go to the file with the drop's commit.
    if (h.env->transactionOpen)
        RaiseError(h, kErrBeginInTransaction);
    TakeHeaderLock(h);
    File &file = h.file();
    const Layout &layout = file.layout;
    if (key < 1 || key >= layout.keyCount)
        RaiseError(h, kErrKeyNumber);
    if (h.Root(key) == 0)
        RaiseError(h, kErrInvalidKey);

    const Layout before = layout;
    const size_t tablesBefore = file.tables.size();
    uint8_t header[kFixedHeaderSize];
    std::memcpy(header, file.header, kFixedHeaderSize);
    try {
        ReleaseTree(h, key);
        RemoveChainRecord(h, kKeyDescriptionBlock, key);
        file.headerLeadBefore = HeaderSpan(h);
        file.header[kKeyCountByte] = static_cast<uint8_t>(layout.keyCount - 1);
        keyed::Put16(file.header + kSegmentCountBytes,
                     static_cast<uint16_t>(keyed::Get16(file.header + kSegmentCountBytes) - layout.keys[key].segmentCount));
        DropRoot(file, key);
        file.headerLead.assign(file.headerLeadBefore.begin(), file.headerLeadBefore.begin() + layout.TablesOffset());
        std::memcpy(file.headerLead.data(), file.header, kFixedHeaderSize);
        RaiseChangeCounter(file);
        ReleaseHeaderLock(h, true, true);
    } catch (const RaisedError &) {
        file.headerLead.clear();
        file.headerLeadBefore.clear();
        if (file.committedTables.size() + 4 == tablesBefore) {
            // The new header landed and a later step failed: the keys are
            // no longer those the layout describes until the file is opened
            // again.
            file.layout.keysLoaded = false;
            throw;
        }
        // The failed call's changes are gone: the layout and the fixed
        // header go back to what the file still holds.
        file.layout = before;
        std::memcpy(file.header, header, kFixedHeaderSize);
        file.tables = file.committedTables;
        ++file.contentGeneration;
        file.sequence[0] = keyed::Get32(file.Extension() + 16);
        file.sequence[1] = keyed::Get32(file.Extension() + 20);
        throw;
    }
    TakeHeaderLock(h);
    ReloadLayout(h);
    ReleaseHeaderLock(h, true, false);
    return 0;
}

} // namespace orx::f2
