// The readers of the server's replies that carry more than one number. They
// take a reply payload and the caller's room, never write past that room,
// and throw wire::MalformedFrame for a reply that lies: a count beyond the
// bytes left or beyond the room it goes to, data that does not decode.
#pragma once

#include "../wire/wire.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace orx::remote {

// The six facts of an opened file, in the order of the open reply.
struct FileFacts {
    int32_t keyBufferLength = 0; // query -3
    int32_t maxDataLength = 0;   // query -5
    int32_t keyAreaLength = 0;   // query -8
    int32_t recordCount = 0;     // query -4
    int32_t separator = 0;       // query -10
    int32_t flagWord = 0;        // query -11
};

struct OpenReply {
    int32_t handle = -1;
    int32_t error = 0; // when handle is -1
    FileFacts facts;
};
OpenReply ReadOpenReply(wire::FrameReader &in);

// Where a record read puts what it got: the caller's buffer of size bytes
// (null: the data is read and dropped) and key buffer of keyRoom bytes.
struct RecordRoom {
    uint8_t *buffer = nullptr;
    size_t size = 0;
    uint8_t *key = nullptr;
    size_t keyRoom = 0;
    int32_t *keyLength = nullptr;
};

// A restricted read's reply (opcodes 33 and 42) after its result: the record
// data when bufferSize is not 0, then the key.
void ReadRestrictedRecord(wire::FrameReader &in, int32_t bufferSize, const RecordRoom &room);

// One entry of a bulk block: result, then (unless the block ends there) the
// position, the record data and the key. ended is set when the entry ends
// the block: a result of -1 or -4, or a position of -1.
struct BulkEntry {
    int32_t result = 0;
    int32_t position = 0;
    bool ended = false;
};
BulkEntry ReadBulkEntry(wire::FrameReader &in, int32_t bufferSize, const RecordRoom &room);

// A file held whole: its entries (key length, key, record length, record)
// in the order of one key, and where each begins.
struct WholeFile {
    std::vector<uint8_t> block;
    std::vector<uint32_t> entries;
};

// Reads the reply of a whole-file load for a file of recordCount records.
// False when the file cannot be held: the server refused, the entry size is
// out of bounds, the raw area is not the size the entry size and the count
// give, or the block does not decode or walk into whole entries.
bool ReadWholeFile(wire::FrameReader &in, int32_t recordCount, WholeFile &out);

// Largest whole-file area the client takes in.
constexpr size_t kLargestWholeFile = 64u << 20;

} // namespace orx::remote
