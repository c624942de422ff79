// Bytes written as hexadecimal text in the shared vectors and expectations.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orx::test {

inline std::vector<uint8_t> BytesFromHex(const std::string &hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

inline std::string StringFromHex(const std::string &hex) {
    const std::vector<uint8_t> bytes = BytesFromHex(hex);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace orx::test
