// What the library's own tools and benchmarks may know of format-1 files
// beyond the public API: making an empty file from a description of its
// layout (the API only opens existing files), and the engine's view of an
// open file for showing, checking and copying it. Plain data in and out; the
// functions on a handle run as entry points and return error numbers.
#pragma once

#include <orxio/orxio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orx::f1 {

struct SegmentPlan {
    int key = 0;
    int field = 0xFF; // 0 whole data, 1..254 n-th field, 0xFF primary key area
    int offset = 0;
    int length = 0;
    bool descending = false;
    uint16_t flags = 0; // segment flag word; 0x01 makes the key unique
    uint8_t pad = 0;
};

struct FilePlan {
    bool blockModel = false;
    bool compressed = false;
    int blockSizeCode = 0; // block size (code + 1) KiB, 0..127
    int maxDataLength = 0;
    int primaryKeyLength = 0;
    uint32_t recordLimit = 0;
    int fillPercent = 0;
    int separator = -1; // a field separator byte, or -1 for the default
    uint8_t moreOptions1 = 0; // further bits of option flags 1 (padded keys 0x04, length prefixes 0x10)
    uint8_t moreOptions2 = 0; // further bits of option flags 2 (0x08)
    uint8_t identity[4] = {'O', 'R', 'X', '1'};
    std::vector<SegmentPlan> segments; // in key order
};

// What is wrong with a description (a range, the keys, the space a record
// part needs), or an empty string.
std::string DescriptionProblem(const FilePlan &description);

// The longest data a record part of the description can hold: in the block
// model a part of the most data must fit an empty data block.
int MostDataLength(const FilePlan &description);

// Writes the file (replacing one that exists). Returns an empty string, or
// what is wrong with the description or the file.
std::string CreateFormat1File(const std::string &path, const FilePlan &description);

struct KeyFacts {
    int length = 0; // key bytes an entry stores
    bool unique = false;
    bool sequence = false; // entries end in a sequence suffix
    bool treePresent = false;
};

struct Format1Facts {
    FilePlan layout; // what making the file again takes; segments of dropped keys left out
    uint32_t blockSize = 0;
    int usable = 0;        // block model: the bytes of a block that hold record parts
    int fillThreshold = 0; // block model: the bytes a data block is filled to
    int segmentFiles = 0;
    int separator = 0; // the field separator in use; -1: fields carry length prefixes
    uint32_t recordCount = 0, sequenceCounter = 0, changeCounter = 0;
    std::vector<KeyFacts> keys; // key 0 first, up to the highest key
};

// Each returns 0, or the error number: 2 for a handle number that names no
// open file, 5 for a file of another type, or the error that stopped it.

// Describes the format-1 file open on handle as its header stands now.
int32_t DescribeFormat1File(ORK_HANDLE handle, Format1Facts &out);

// Walks every key tree and record of the file open on handle: problems gets
// a description of each inconsistency found (none for a sound file).
int32_t CheckFormat1File(ORK_HANDLE handle, std::vector<std::string> &problems);

// The length of the primary key the record read last on handle was written
// with: its primary key area holds that many bytes, then fill.
int32_t LastRecordKeyLength(ORK_HANDLE handle, int32_t &length);

} // namespace orx::f1
