// The INI reader and the column definition parser on any input: the first
// byte picks a buffer size (lists and values are cut at every length), the
// rest is the INI text. Every section of the text is listed and each of its
// keys is read and parsed as a column definition. The readers must never
// write past their buffers (the fields are as wide as the buffers given)
// nor report more than they wrote.
#include "catalog/column_definition.h"
#include "catalog/embedded_dictionary.h"
#include "platform/profile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const std::vector<char> &list, uint32_t length) {
    std::vector<std::string> names;
    for (uint32_t at = 0; at < length;) {
        names.emplace_back(list.data() + at);
        at += static_cast<uint32_t>(names.back().size()) + 1;
    }
    return names;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1)
        return 0;
    const uint32_t room = 1 + data[0] % 96;
    const std::string text(reinterpret_cast<const char *>(data + 1), size - 1);
    using orx::platform::ReadProfileText;

    // Exactly `room` bytes, so that the sanitizer sees any write beyond.
    std::vector<char> buffer(room);
    const uint32_t sections = ReadProfileText(nullptr, nullptr, "", buffer.data(), room, text);
    if (sections >= room)
        std::abort();
    std::vector<char> whole(text.size() + 2);
    const uint32_t all = ReadProfileText(nullptr, nullptr, "", whole.data(), static_cast<uint32_t>(whole.size()), text);
    for (const std::string &section : Names(whole, all)) {
        std::vector<char> keys(text.size() + 2);
        const uint32_t keyLength =
            ReadProfileText(section.c_str(), nullptr, "", keys.data(), static_cast<uint32_t>(keys.size()), text);
        for (const std::string &key : Names(keys, keyLength)) {
            std::vector<char> value(room);
            if (ReadProfileText(section.c_str(), key.c_str(), "default", value.data(), room, text) >= room)
                std::abort();
            orx::catalog::ColumnEntry column;
            orx::catalog::ApplyColumnDefinition(std::string(value.data()), column);
        }
    }
    orx::catalog::ColumnEntry column;
    orx::catalog::ApplyColumnDefinition(text, column);
    orx::catalog::ReadColumnRecord(data + 1, size - 1, column);
    return 0;
}
