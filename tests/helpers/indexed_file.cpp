/*
 * Builds indexed-file images and expected read results as plain strings. Numbers are written
 * big-endian at fixed offsets, so tests do not depend on the driver's header code.
 */
#include "indexed_file.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace orx::test {
namespace {

void Put(std::string &out, size_t at, uint64_t value, int width) {
    // The lowest byte goes last: value 0x0102 with width 2 puts 0x01 at at and 0x02 at at+1.
    for (int i = width - 1; i >= 0; --i, value >>= 8)
        out[at + i] = static_cast<char>(value & 0xFF);
}

} // namespace

std::string IndexedImage(const IndexedRecipe &recipe) {
    std::string image(512, '\0');
    image.replace(0, 8, recipe.magic.substr(0, 8));
    Put(image, 8, recipe.recordLength, 2);
    Put(image, 10, recipe.recordLimit, 4);
    // An explicit recordCount lets a header claim more or fewer records than follow it.
    Put(image, 14, recipe.recordCount.value_or(static_cast<uint32_t>(recipe.records.size())), 4);
    image[18] = static_cast<char>(recipe.flags);
    image[19] = static_cast<char>(recipe.separator);
    for (const std::string &record : recipe.records) {
        // Each record is cut or zero-padded to recordLength, so the slots follow the 512-byte
        // header back to back.
        std::string slot = record.substr(0, recipe.recordLength);
        slot.resize(recipe.recordLength, '\0');
        image += slot;
    }
    return image;
}

std::string KeyAndRecord(int64_t n, const std::string &data, uint16_t recordLength) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%08lld", static_cast<long long>(n));
    std::string record = data.substr(0, recordLength);
    record.resize(recordLength, '\0');
    return std::string(digits) + record;
}

std::string FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace orx::test
