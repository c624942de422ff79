// Key values of format 1: built by the shared key machinery, with the record
// address as the suffix of alternate keys and the file's next sequence number
// on key 0.
#include "format1.h"

#include <optional>

namespace orx::f1 {

void SelectOtherKey(Format1Handle &h, int key) {
    const Layout &layout = h.layout();
    h.currentKeyNumber = key;
    h.keyWidth = KeyWidth(layout.keys[key].length);
    h.entryWidth = EntryWidth(layout.keys[key].length);
    h.entriesPerNode = EntriesPerNode(h.blockSize, h.entryWidth);
}

void BuildKeyValue(Format1Handle &h, int key, const uint8_t *record, uint8_t *out, uint32_t address,
                   bool withSequence) {
    const std::optional<uint32_t> sequence =
        withSequence ? std::optional<uint32_t>(h.file().sequenceCounter + 1) : std::nullopt;
    keyed::BuildKeyValue(h.layout(), key, record, out, address, sequence);
}

void TransformKey(Format1Handle &h, uint8_t *key, KeyForm to) {
    if (!h.layout().formsAlike[h.currentKeyNumber])
        keyed::TransformKey(h.layout(), h.currentKeyNumber, key, to);
}

} // namespace orx::f1
