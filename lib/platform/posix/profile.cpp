// Profile strings on POSIX systems: the project's own reader over the file.
#include "../profile.h"

#include <cstdio>

namespace orx::platform {

uint32_t ReadProfileString(const char *section, const char *key, const char *defaultValue, char *out,
                           uint32_t size, const std::string &fileName) {
    std::string text;
    if (std::FILE *file = std::fopen(fileName.c_str(), "rb")) {
        char chunk[4096];
        size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            text.append(chunk, got);
        std::fclose(file);
    }
    return ReadProfileText(section, key, defaultValue, out, size, text);
}

} // namespace orx::platform
