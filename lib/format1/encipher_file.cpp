// A password with a cipher mode set on a file that already holds key nodes
// and data blocks: those blocks are enciphered on disk at once, so that the
// next open, which deciphers them, reads what was there.
#include "format1.h"

#include "core/cipher.h"
#include "core/errors.h"

#include <set>

namespace orx::f1 {
namespace {

// Data blocks, found through the space maps of every group.
void CollectDataBlocks(Format1Handle &h, std::set<uint32_t> &blocks) {
    const File &file = h.file();
    const Layout &layout = file.layout;
    for (uint32_t map = kFirstBlock; PositionNumber(layout, map) < PositionNumber(layout, file.EndAddress());
         map += static_cast<uint32_t>(layout.usable) * layout.blockSize) {
        CacheBuffer &block = ReadBlock(h, map, kBlockSpaceMap);
        for (int e = 1; e < layout.usable; ++e)
            if (block.bytes[6 + e] == kBlockData || block.bytes[6 + e] == 0x81)
                blocks.insert(map + static_cast<uint32_t>(e) * layout.blockSize);
    }
}

} // namespace

// Every node of a key tree, each once; the key is selected.
void CollectTreeNodes(Format1Handle &h, uint32_t node, int depth, std::set<uint32_t> &blocks) {
    if (node == 0 || depth > kMaxDepth || !blocks.insert(node).second)
        return;
    std::vector<uint32_t> children;
    {
        CacheBuffer &block = ReadBlock(h, node, kBlockKeyNode);
        const int count = std::min<int>(block.bytes[5], h.entriesPerNode);
        for (int i = 0; i < count; ++i) {
            const int32_t pointer = EntryPointer(block.bytes.data() + kNodeHeader + i * h.entryWidth);
            if (pointer > 0)
                children.push_back(static_cast<uint32_t>(pointer));
        }
    }
    for (uint32_t child : children)
        CollectTreeNodes(h, child, depth + 1, blocks);
}

void EncipherExistingBlocks(Format1Handle &h, const uint8_t *storedPassword, size_t length) {
    File &file = h.file();
    auto cipher = std::make_unique<CipherState>();
    SetUpCipher(*cipher, storedPassword, length);
    if (cipher->startIndex < 0 || (file.cipher && file.cipher->startIndex >= 0))
        return;
    std::set<uint32_t> blocks;
    for (int key = 0; key <= file.layout.highestKey; ++key) {
        SelectKey(h, key);
        CollectTreeNodes(h, file.Root(key), 0, blocks);
    }
    if (file.layout.blockModel && file.header[248] == 0)
        CollectDataBlocks(h, blocks);
    WriteDirtyBuffers(h);
    EmptyCache(file);
    std::vector<uint8_t> bytes(h.blockSize);
    for (uint32_t address : blocks) {
        int segment;
        int64_t offset;
        SplitAddress(file.layout, address, &segment, &offset);
        const int fd = file.segmentFds[segment] ? file.segmentFds[segment] : OpenSegment(h, segment);
        if (platform::ReadAt(fd, offset, bytes.data(), bytes.size()) != h.blockSize)
            RaiseError(h, kErrReadKeyBuffer);
        if (bytes[0] != kBlockKeyNode && bytes[0] != kBlockData)
            continue;
        Encipher(*cipher, bytes.data() + 5, bytes.size() - 5);
        if (platform::WriteAt(fd, offset, bytes.data(), bytes.size()) != h.blockSize)
            RaiseError(h, kErrWriteFailed);
    }
    file.cipher = std::move(cipher);
    SelectKey(h, 0);
}

} // namespace orx::f1
