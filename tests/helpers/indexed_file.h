// Indexed files built byte by byte for tests, independently of the
// driver's own header code.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orx::test {

struct IndexedRecipe {
    std::string magic = "[Orxind]";
    uint16_t recordLength = 16;
    uint32_t recordLimit = 0;
    std::optional<uint32_t> recordCount; // default: the number of records
    uint8_t flags = 0;
    uint8_t separator = 0;
    std::vector<std::string> records; // each zero-filled to the record length
};

// The whole file: 20-byte header, zeros up to 512, then the records.
std::string IndexedImage(const IndexedRecipe &recipe);

// Record n as a read returns it: eight key digits, then the L record bytes.
std::string KeyAndRecord(int64_t n, const std::string &data, uint16_t recordLength);

// The file's bytes, or an empty string when it cannot be read.
std::string FileBytes(const std::string &path);

} // namespace orx::test
