/*
 * Decodes server reply payloads for the open, restricted reads, bulk-block entries and whole-file
 * loads. Record data and keys go into the caller's RecordRoom through the two local helpers, which
 * also consume data the caller has no buffer for, so that later fields stay aligned. The
 * whole-file reader builds a block plus an index of entry offsets, and turns a malformed data area
 * into false instead of a throw.
 */
#include "replies.h"

#include <algorithm>
#include <cstring>

namespace orx::remote {

using wire::FrameReader;
using wire::MalformedFrame;

namespace {

constexpr int32_t kEndOfRange = -4;

// Record data into the caller's buffer, or into a scratch buffer of the same
// size when the caller gave none.
void ReadRecordInto(FrameReader &in, int32_t bufferSize, const RecordRoom &room) {
    // A negative size counts as 0, and at most room.size bytes are offered to the caller's buffer.
    const size_t size = bufferSize > 0 ? static_cast<size_t>(bufferSize) : 0;
    if (room.buffer) {
        wire::ReadRecordData(in, room.buffer, std::min(size, room.size));
        return;
    }
    // The data is read into scratch and dropped, so that the key after it is read from the right
    // place.
    std::vector<uint8_t> scratch(size);
    wire::ReadRecordData(in, scratch.data(), scratch.size());
}

void StoreKey(const uint8_t *key, size_t length, const RecordRoom &room) {
    if (room.key) {
        // A key too long for its buffer is an error, not truncated; its length is still reported
        // when there is no key buffer.
        if (length > room.keyRoom)
            throw MalformedFrame("key longer than its buffer");
        if (length)
            std::memcpy(room.key, key, length);
    }
    if (room.keyLength)
        *room.keyLength = static_cast<int32_t>(length);
}

} // namespace

OpenReply ReadOpenReply(FrameReader &in) {
    OpenReply reply;
    reply.handle = in.Int32();
    if (reply.handle == -1) {
        reply.error = in.Int32();
        return reply;
    }
    FileFacts &f = reply.facts;
    for (int32_t *fact : {&f.keyBufferLength, &f.maxDataLength, &f.keyAreaLength, &f.recordCount, &f.separator,
                          &f.flagWord})
        *fact = in.Int32();
    return reply;
}

void ReadRestrictedRecord(FrameReader &in, int32_t bufferSize, const RecordRoom &room) {
    if (bufferSize != 0)
        ReadRecordInto(in, bufferSize, room);
    const uint8_t keyLength = in.Byte();
    const uint8_t *key = nullptr;
    size_t length = 0;
    if (keyLength != 0)
        length = in.Counted(keyLength, &key, keyLength);
    StoreKey(key, length, room);
}

BulkEntry ReadBulkEntry(FrameReader &in, int32_t bufferSize, const RecordRoom &room) {
    BulkEntry entry;
    entry.result = in.Int32();
    // -4 ends the range normally; -1 is a failure that the caller raises.
    if (entry.result == -1 || entry.result == kEndOfRange) {
        entry.ended = true;
        return entry;
    }
    entry.position = in.Int32();
    if (entry.position == -1) {
        entry.ended = true;
        return entry;
    }
    ReadRecordInto(in, bufferSize, room);
    const uint8_t keyLength = in.Byte();
    const uint8_t *key = in.Position();
    in.Skip(keyLength);
    StoreKey(key, keyLength, room);
    return entry;
}

bool ReadWholeFile(FrameReader &in, int32_t recordCount, WholeFile &out) {
    const int32_t entrySize = in.Int32();
    if (entrySize <= 0 || recordCount <= 0)
        return false;
    // The product is taken in 64 bits: 2000 bytes times 40000 records is 80,000,000, over the 64
    // MiB cap, so the load is refused.
    const uint64_t area = uint64_t(entrySize) * uint64_t(recordCount);
    if (area > kLargestWholeFile)
        return false;
    out.block.assign(static_cast<size_t>(area), 0);
    size_t made = 0;
    try {
        const int32_t encodedLength = in.Int32();
        if (encodedLength == wire::kRawData) {
            // The raw area must be exactly what the count and entry size
            // give: another size means the file changed since the open.
            const uint8_t *raw = nullptr;
            made = in.Counted(out.block.size(), &raw, static_cast<int64_t>(out.block.size()));
            std::memcpy(out.block.data(), raw, made);
        } else {
            if (encodedLength < 0)
                return false;
            const uint8_t *encoded = nullptr;
            const size_t count = in.Counted(wire::kAnyRoom, &encoded, encodedLength);
            const int64_t decoded = wire::DecodeBlock(encoded, count, out.block.data(), out.block.size());
            if (decoded < 0)
                return false;
            made = static_cast<size_t>(decoded);
        }
    } catch (const MalformedFrame &) {
        return false;
    }
    const int32_t blockLength = in.Int32();
    // The stated block length must lie within the bytes actually produced; the block is shrunk to
    // it before it is walked.
    if (blockLength < 0 || static_cast<size_t>(blockLength) > made)
        return false;
    out.block.resize(static_cast<size_t>(blockLength));
    out.entries.clear();
    // Each entry: K, K key bytes, two bytes R, R record bytes; all inside
    // the block.
    size_t at = 0;
    while (at < out.block.size()) {
        const size_t keyLength = out.block[at];
        if (at + 1 + keyLength + 2 > out.block.size())
            return false;
        // The record length is two bytes, high first: with K 3 and bytes 01 02, R is 258 and the
        // next entry starts 3+258+3 = 264 bytes on.
        const size_t recordLength = size_t(out.block[at + 1 + keyLength]) << 8 | out.block[at + 2 + keyLength];
        const size_t next = at + keyLength + recordLength + 3;
        if (next > out.block.size())
            return false;
        out.entries.push_back(static_cast<uint32_t>(at));
        at = next;
    }
    return true;
}

} // namespace orx::remote
