/*
 * Path helpers on POSIX: the working directory, joining a relative name onto a directory, and
 * resolving a name through realpath into a caller's buffer.
 */
#include "../platform.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace orx::platform {

std::string CurrentDirectory() {
    char buffer[PATH_MAX];
    return getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// Only a leading slash counts as absolute; for example "data/x" with "/home/u" gives
// "/home/u/data/x".
std::string MakeAbsolute(const std::string &name, const std::string &currentDirectory) {
    if (!name.empty() && name[0] == '/')
        return name;
    if (name.empty() || currentDirectory.empty())
        return {};
    std::string joined = currentDirectory;
    if (joined.back() != '/')
        joined += '/';
    return joined + name;
}

size_t ResolvePath(const std::string &name, char *out, size_t size) {
    if (size > 0)
        out[0] = '\0';
    if (name.empty())
        return 0;
    char *resolved = realpath(name.c_str(), nullptr);
    if (!resolved)
        return 0;
    size_t length = std::strlen(resolved);
    if (length < size)
        std::memcpy(out, resolved, length + 1);
    std::free(resolved);
    // A resolved path too long for out gives 0, as a failure does, and out stays empty.
    return length < size ? length : 0;
}

} // namespace orx::platform
