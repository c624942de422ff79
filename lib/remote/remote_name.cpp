/*
 * Splits the text after "[rmt:" into host and decimal port at the first ";" and "]" and records
 * where the path starts; out is left untouched on false.
 */
#include "remote_name.h"

#include <cstring>

namespace orx::remote {

bool SplitServerAddress(const char *description, ServerAddress &out) {
    const char *semicolon = std::strchr(description, ';');
    const char *bracket = std::strchr(description, ']');
    if (!semicolon || !bracket || bracket < semicolon)
        return false;
    // For "srv;8080]/d" the semicolon is at 3 and the bracket at 8: host length 3, port text
    // length 4, port 8080, path start 9.
    const auto hostLength = static_cast<size_t>(semicolon - description);
    const auto portLength = static_cast<size_t>(bracket - semicolon - 1);
    if (hostLength > kLongestHost || portLength > kLongestPortText)
        return false;
    out.host.assign(description, hostLength);
    out.port = 0;
    for (const char *c = semicolon + 1; c < bracket && *c >= '0' && *c <= '9'; ++c)
        out.port = out.port * 10 + (*c - '0'); // five digits at most: fits
    out.pathStart = static_cast<size_t>(bracket - description) + 1;
    return true;
}

} // namespace orx::remote
