// Remote names: "[rmt:" host ";" port "]" path. What follows "[rmt:" is
// split here; the path is handed to the server as it stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orx::remote {

constexpr size_t kLongestHost = 255;
constexpr size_t kLongestPortText = 5;

struct ServerAddress {
    std::string host;
    int32_t port = 0;      // 0 when the port text holds no digits
    size_t pathStart = 0;  // position after "]"
};

// Splits "host;port]path". False for a text without ";" before "]", a host
// of more than 255 characters or a port text of more than 5. The port is the
// decimal number the port text begins with: digits up to the first other
// character.
bool SplitServerAddress(const char *description, ServerAddress &out);

} // namespace orx::remote
