/*
 * Serializes one stored piece: key byte and key area, a 2-byte length, the data slice (compressed
 * or raw), the sequence number and, when a piece follows, the next piece's address.
 */
#include "record_piece.h"

#include "data_block.h"

#include <algorithm>

namespace orx::f2 {

std::vector<uint8_t> PieceBytes(const RecordLayout &layout, const Record &record, size_t p, uint32_t next) {
    // With maxData 100 and 250 data bytes, piece 2 takes bytes 200 to 249; a piece past the end
    // takes none.
    const size_t from = std::min(p * layout.maxData, record.data.size());
    const size_t length = std::min<size_t>(layout.maxData, record.data.size() - from);
    std::vector<uint8_t> piece(record.area);
    piece.resize(1 + layout.keyArea);
    if (p > 0)
        piece[0] |= kContinuationPiece;
    const uint8_t *data = record.data.data() + from;
    std::vector<uint8_t> stored;
    if (layout.compressed) {
        stored = keyed::CompressRecordData(data, length); // its 2-byte length becomes the length field
    } else {
        stored.assign(2, 0);
        stored.insert(stored.end(), data, data + length);
    }
    const size_t storedLength = stored.size() - 2;
    // A length reaching the kAnotherPiece bit would mix with that flag.
    if (storedLength >= kAnotherPiece)
        return {};
    keyed::Put16(stored.data(), static_cast<uint16_t>(storedLength | (next ? kAnotherPiece : 0)));
    piece.insert(piece.end(), stored.begin(), stored.end());
    // Four bytes for the sequence, four more for the next address.
    piece.resize(piece.size() + (next ? 8 : 4));
    keyed::Put32(piece.data() + 1 + layout.keyArea + 2 + storedLength, record.sequence);
    if (next)
        keyed::Put32(piece.data() + piece.size() - 4, next);
    return piece;
}

} // namespace orx::f2
