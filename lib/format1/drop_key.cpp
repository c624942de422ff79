// Removing a key from a file: its description entries, its tree, its root.
#include "format1.h"

#include "core/errors.h"

#include <cstring>

namespace orx::f1 {
namespace {

// The header holds 32 four-byte entries at offsets 104..231; the rest lie in the extension read
// from offset kHeaderSize.
constexpr int kHeaderEntries = 32;
constexpr uint8_t kEnd = 0xFF;
constexpr uint8_t kAttribute = 0xFE;

// The key description entries without key k's, later keys renumbered.
std::vector<std::array<uint8_t, 4>> EntriesWithout(const uint8_t *header, const uint8_t *extension, int k) {
    std::vector<std::array<uint8_t, 4>> kept;
    bool dropping = false;
    // The walk stops at an end marker, or at the first extension entry when the extension flag is
    // clear. Attribute entries keep the dropping state of the segment before them, so key k's
    // attribute entries go with it.
    for (int i = 0; i < kMaxDescriptionEntries; ++i) {
        const uint8_t *entry = i < kHeaderEntries ? header + 104 + 4 * i : extension + 4 * (i - kHeaderEntries);
        if (entry[0] == kEnd || (i >= kHeaderEntries && !(header[241] & kOptExtension)))
            break;
        std::array<uint8_t, 4> copy = {entry[0], entry[1], entry[2], entry[3]};
        if (entry[0] != kAttribute) {
            const int key = entry[0] & 0x0F;
            dropping = key == k;
            // Later keys move down by one, and the high nibble, which holds the offset's high
            // bits, is kept.
            if (key > k)
                copy[0] = static_cast<uint8_t>((entry[0] & 0xF0) | (key - 1));
        }
        if (!dropping)
            kept.push_back(copy);
    }
    return kept;
}

} // namespace

int32_t DropKeySlot(Format1Handle &h, int32_t key) {
    File &file = h.file();
    // Key 0 cannot be dropped, nor a key number above the highest.
    if (key < 1 || key > file.layout.highestKey)
        RaiseError(h, kErrKeyNumber);
    EnvSection section(*h.env);
    TakeHeaderLock(h);
    uint8_t extension[kHeaderSize] = {};
    if ((file.header[241] & kOptExtension) &&
        platform::ReadAt(file.fd, kHeaderSize, extension, kHeaderSize) != kHeaderSize)
        RaiseError(h, kErrReadKeyBuffer);
    const auto kept = EntriesWithout(file.header, extension, key);
    // Unused room stays filled with end markers, so the rewritten entries end correctly.
    std::vector<uint8_t> entries(4 * (kMaxDescriptionEntries + 1), kEnd);
    for (size_t i = 0; i < kept.size(); ++i)
        std::memcpy(entries.data() + 4 * i, kept[i].data(), 4);
    std::memcpy(file.header + 104, entries.data(), 4 * kHeaderEntries);
    // The extension is rewritten only when more than 32 entries remain; otherwise its flag is
    // cleared.
    if (kept.size() > kHeaderEntries) {
        if (platform::WriteAt(file.fd, kHeaderSize, entries.data() + 4 * kHeaderEntries, kHeaderSize) != kHeaderSize)
            RaiseError(h, kErrReadKeyBuffer);
    } else {
        file.header[241] &= ~kOptExtension;
    }

    SelectKey(h, key);
    std::set<uint32_t> nodes;
    // All nodes of the dropped tree are collected first and released afterwards.
    CollectTreeNodes(h, file.Root(key), 0, nodes);
    for (uint32_t node : nodes)
        ReleaseBlock(h, node);
    // Roots of later keys shift down one place, and the last root slot is zeroed.
    for (int k = key; k < kMaxKeys - 1; ++k)
        Put32(file.header + 40 + 4 * k, file.Root(k + 1));
    Put32(file.header + 40 + 4 * (kMaxKeys - 1), 0);
    file.state |= kStateHeaderDirty;
    ++file.treeGeneration;

    // The layout follows the header, so that the file stays usable.
    Layout layout;
    // If the new header does not decode, the old layout stays in place.
    if (DecodeLayout(file.header, entries.data() + 4 * kHeaderEntries, layout) == 0) {
        layout.options1 = file.layout.options1 & ~kOptExtension;
        layout.options1 |= file.header[241] & kOptExtension;
        file.layout = layout;
    }
    SelectKey(h, 0);
    // The saved position is reset, and the saved key gets 0xFF as its first byte.
    h.saved = Position{};
    std::fill(h.savedKey.begin(), h.savedKey.end(), 0);
    h.savedKey[0] = 0xFF;
    ReleaseHeaderLock(h, true);
    return 0;
}

} // namespace orx::f1
