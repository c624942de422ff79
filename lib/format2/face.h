// What the library's own tools may know of format-2 files beyond the public
// API: making an empty file from a plan of its layout (the API only opens
// existing files), and the engine's check of an open file. Plain data in and
// out; the functions on a handle run as entry points and return error
// numbers.
#pragma once

#include <orxio/orxio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orx::f2 {

// Walks the block map, every key tree and every record of the format-2 file
// open on handle: problems gets a description of each inconsistency found
// (none for a sound file). Returns 0, 2 for a handle number that names no
// open file, 5 for a file of another type, or the error that stopped it.
int32_t CheckFormat2File(ORK_HANDLE handle, std::vector<std::string> &problems);

struct SegmentPlan {
    int field = 0xFFFF; // 0 whole data, 1..254 n-th field, 0xFFFF primary key area
    int offset = 0;
    int length = 0; // 1..127
    bool descending = false;
    uint32_t flags = 0; // segment flags (case folds, pad rules, numbers)
    uint8_t pad = 0;
};

struct KeyPlan {
    // Key flags: 0x0001 on an alternate key, each value once; on key 0, 0x0021
    // lets records share a primary value, told apart by their sequence number.
    uint16_t flags = 0;
    std::vector<SegmentPlan> segments;
};

// A new, empty format-2 file.
struct FilePlan {
    int blockSizeKiB = 4; // 4..128
    bool compressed = false;
    bool largeFile = false; // 64-bit offsets
    int maxDataLength = 0;
    int primaryKeyLength = 0;
    uint32_t recordLimit = 0;
    int separator = -1; // a field separator byte, or -1 for the default
    uint8_t identity[4] = {'O', 'R', 'X', '2'};
    std::vector<KeyPlan> keys; // key 0 first, 1..16 keys
};

// Writes the file (replacing one that exists): its header, the first map
// group and the key descriptions. Returns an empty string, or what is wrong
// with the plan or the file.
std::string CreateFormat2File(const std::string &path, const FilePlan &plan);

struct Format2Facts {
    FilePlan layout; // what making the file again takes
    uint32_t recordCount = 0, changeCounter = 0, sequenceCounter = 0; // low words
    uint32_t endBlock = 0, mapGroups = 0;
    std::vector<int> keyLengths;     // key bytes an entry stores, suffix included
    std::vector<uint32_t> keyRoots;  // the root node of each key, 0 for an empty tree
};

// Describes the format-2 file open on handle as its header stands now.
// Returns 0 or the error number, as CheckFormat2File.
int32_t DescribeFormat2File(ORK_HANDLE handle, Format2Facts &out);

// The length of the primary key the record read last on handle was written
// with: its primary key area holds that many bytes, then fill.
int32_t LastFormat2RecordKeyLength(ORK_HANDLE handle, int32_t &length);

} // namespace orx::f2
