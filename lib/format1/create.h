// Making an empty format-1 file from a description of its layout. The
// library's callers only open existing files; this serves the tools and the
// benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orx::f1 {

struct SegmentSpec {
    int key = 0;
    int field = 0xFF; // 0 whole data, 1..254 n-th field, 0xFF primary key area
    int offset = 0;
    int length = 0;
    bool descending = false;
    uint16_t flags = 0; // segment flag word; 0x01 makes the key unique
    uint8_t pad = 0;
};

struct FileSpec {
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
    std::vector<SegmentSpec> segments; // in key order
};

// What is wrong with a description (a range, the keys, the space a record
// part needs), or an empty string.
std::string DescriptionProblem(const FileSpec &description);

// The longest data a record part of the description can hold: in the block
// model a part of the most data must fit an empty data block.
int MostDataLength(const FileSpec &description);

// Writes the file (replacing one that exists). Returns an empty string, or
// what is wrong with the description or the file.
std::string CreateFormat1File(const std::string &path, const FileSpec &description);

} // namespace orx::f1
