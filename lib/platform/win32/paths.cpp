// Paths on Win32: the current directory joined by the drive and UNC rules,
// canonicalised to the short (8.3) form so that every spelling of one file
// gives one name.
#include "../platform.h"

#include <cstring>
#include <windows.h>

namespace orx::platform {
namespace {

// Appends the short name of the directory entry found for pattern (its long
// name when it has none). False when nothing matches.
bool AppendFoundEntry(const std::string &pattern, std::string &out) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    out += found.cAlternateFileName[0] ? found.cAlternateFileName : found.cFileName;
    FindClose(search);
    return true;
}

// Rebuilds a name component by component from directory searches, for
// volumes where GetShortPathNameA gives nothing.
std::string RebuildFromSearches(const std::string &name) {
    std::string work = name.substr(0, 260);
    std::string out;
    size_t position = 0;
    if (work.size() >= 2 && work[1] == ':') {
        out = work.substr(0, 2);
        position = 2;
    }
    if (position < work.size() && work[position] == '\\') {
        out += '\\';
        ++position;
    }
    for (size_t separator; (separator = work.find('\\', position)) != std::string::npos; position = separator + 1) {
        if (!AppendFoundEntry(work.substr(0, separator), out))
            return {};
        out += '\\';
    }
    if (position < work.size() && !AppendFoundEntry(out + work.substr(position), out))
        return {};
    return out;
}

} // namespace

std::string CurrentDirectory() {
    char buffer[256];
    DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    return (length > 0 && length < sizeof buffer) ? std::string(buffer, length) : std::string();
}

std::string MakeAbsolute(const std::string &name, const std::string &currentDirectory) {
    return JoinWin32Path(currentDirectory, name);
}

size_t ResolvePath(const std::string &name, char *out, size_t size) {
    if (size > 0)
        out[0] = '\0';
    if (name.empty() || size == 0)
        return 0;
    // GetShortPathNameA keeps "." and ".." and, on volumes without 8.3
    // names, whatever mix of short and long components it is given. Settle
    // the name first (full, then long form) so every spelling of one file
    // shortens to the same text.
    char full[MAX_PATH], settled[MAX_PATH];
    DWORD fullLength = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
    DWORD settledLength = (fullLength > 0 && fullLength < sizeof full) ? GetLongPathNameA(full, settled, sizeof settled) : 0;
    const char *start = (settledLength > 0 && settledLength < sizeof settled) ? settled : name.c_str();
    DWORD length = GetShortPathNameA(start, out, static_cast<DWORD>(size));
    if (length > 0 && length < size)
        return length;
    out[0] = '\0';
    std::string rebuilt = RebuildFromSearches(name);
    if (rebuilt.empty() || rebuilt.size() >= size)
        return 0;
    std::memcpy(out, rebuilt.c_str(), rebuilt.size() + 1);
    return rebuilt.size();
}

} // namespace orx::platform
