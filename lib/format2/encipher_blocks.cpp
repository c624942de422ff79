// A password that turns the block cipher on for a format-2 file that already
// holds records. Its key nodes and data blocks are read plain and marked
// changed, and the cipher is installed: the commit of the password item then
// writes every one of them enciphered to spare blocks, so that the file has
// either the old item and plain blocks or the new item and enciphered ones.
#include "format2.h"

#include "core/cipher.h"

namespace orx::f2 {
namespace {

constexpr uint8_t kCipherModes[] = {2, 3}; // password modes that encipher blocks

bool EnciphersBlocks(uint8_t mode) { return mode == kCipherModes[0] || mode == kCipherModes[1]; }

// The logical numbers of every key node and data block the map names.
std::vector<uint32_t> CipheredBlocks(Format2Handle &h) {
    File &file = h.file();
    const uint32_t entries = file.layout.mapEntries;
    std::vector<uint32_t> blocks;
    for (uint32_t group = 0; group < file.DirectoryLength(); ++group) {
        const std::vector<uint8_t> map = FetchMapBlock(h, CurrentMapOf(file, group)).image;
        for (uint32_t entry = kFirstEntry; entry < entries; ++entry) {
            const uint8_t state = map[kBlockHeader + 4 * entry];
            if (state == kKeyNodeBlock || IsDataState(state))
                blocks.push_back(group * entries + entry + 1);
        }
    }
    return blocks;
}

} // namespace

void PrepareCipher(Format2Handle &h, const uint8_t *item, int32_t length) {
    if (length < 2 || !EnciphersBlocks(item[0]))
        return;
    auto cipher = std::make_unique<CipherState>();
    SetUpCipher(*cipher, item + 1, static_cast<size_t>(length - 1));
    File &file = h.file();
    if (cipher->startIndex < 0 || file.Ciphered())
        return;
    // Held until the password item's commit gives it up.
    TakeHeaderLock(h);
    file.plainBlocks.clear();
    for (uint32_t block : CipheredBlocks(h)) {
        file.plainBlocks.push_back(PhysicalOf(h, block));
        h.blocks.Change(block, kAnyBlock);
    }
    file.cipherBefore = std::move(file.cipher);
    file.cipher = std::move(cipher);
    file.cipherChanging = true;
}

} // namespace orx::f2
