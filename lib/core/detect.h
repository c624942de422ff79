// File-type detection: from a caller's name to a type number, an open
// descriptor and the name the driver is to use.
#pragma once

#include "core.h"

#include <string>

namespace orx {

// Open flag bits that detection reads.
constexpr int32_t kOpenReadOnly = 0x200;
constexpr int32_t kOpenExclusive = 0x400;

// Capacity of a resolved name, its NUL included.
constexpr size_t kResolvedNameCapacity = 256;

struct Detection {
    int fd = -1; // none for remote and view names
    int32_t type = 0;
    std::string resolvedName;
    bool openedForWriting = false;
};

// Recognises the name's type, opening and checking local files. Raises the
// open error (RaiseOpenError) on failure; the descriptor is closed then.
Detection DetectFileType(Environment &env, const char *name, int32_t openFlags);

// The canonical name of a local file name: joined to the current directory
// and resolved, or the name unchanged when that is not possible.
std::string CanonicalName(const std::string &name);

} // namespace orx
