// Loading shared libraries at run time: LoadLibraryA on Win32, dlopen on
// POSIX. Handles are opaque; null means failure.
#pragma once

#include <string>

namespace orx::platform {

struct Library;

// Loads the library by file name or path, by the platform's search rules.
Library *LoadLibraryFile(const std::string &name);

// The address of an exported symbol, or null.
void *FindLibrarySymbol(Library *library, const char *symbol);

void FreeLibraryFile(Library *library);

} // namespace orx::platform
