// What the library's own tools may know of indexed files beyond the public
// API: the header as the file holds it, and making a new, empty file (the
// API has no create call). Plain data in and out; describing runs as an
// entry point on an open handle.
#pragma once

#include <orxio/orxio.h>

#include <cstdint>
#include <string>

namespace orx {

struct IndexedFacts {
    std::string magic;        // "[Orxind]" or "[Lemind]"
    uint16_t recordLength = 0;
    uint32_t recordLimit = 0; // 0: no limit
    uint32_t recordCount = 0;
    uint8_t flags = 0;        // the header's flag byte
    int32_t separator = 0;    // the field separator, -1 for none
    int64_t fileSize = 0;
    int64_t recordsHeld = 0;  // whole records the file's bytes hold
    int64_t countedEnd = 0;   // where the counted records end
};

// Describes the indexed file open on handle as it stands now. Returns 0, or
// the error number: 2 for a handle number that names no open file, 5 for a
// file of another type, 29 for a header that cannot be read.
int32_t DescribeIndexedFile(ORK_HANDLE handle, IndexedFacts &out);

enum class IndexedSeparator {
    Default, // the header names none: fields are split at 0x8A
    Byte,    // the header names separatorByte
    None,    // the records have no fields
};

struct IndexedFilePlan {
    uint16_t recordLength = 0; // 1..65535
    uint32_t recordLimit = 0;  // 0: no limit
    IndexedSeparator separator = IndexedSeparator::Default;
    uint8_t separatorByte = 0;
    bool lemind = false; // the magic "[Lemind]" rather than "[Orxind]"
};

// How many records a file of record length L can address (0 for L = 0):
// records must end at or below 2 GiB.
int64_t IndexedAddressableRecords(uint16_t recordLength);

// Writes a new indexed file with no records, replacing one that exists.
// Returns an empty string, or what is wrong with the description or the file.
std::string CreateIndexedFile(const std::string &path, const IndexedFilePlan &plan);

} // namespace orx
