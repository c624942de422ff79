// Loading shared libraries at run time: LoadLibraryA on Win32, dlopen on
// POSIX. Handles are opaque; null means failure.
#pragma once

#include <cstddef>
#include <string>

namespace orx::platform {

struct Library;

// Loads the library by file name or path, by the platform's search rules.
Library *LoadLibraryFile(const std::string &name);

// The address of an exported symbol, or null.
void *FindLibrarySymbol(Library *library, const char *symbol);

void FreeLibraryFile(Library *library);

// A text a loaded library handed over in a global memory block (Win32):
// its size in bytes, and its release. Elsewhere there are no such blocks:
// the size is 0 and the release does nothing.
size_t GlobalBlockSize(void *block);
void FreeGlobalBlock(void *block);

// Removes a quit message that a failed library load left in the calling
// thread's message queue (Win32); does nothing elsewhere.
void DropPendingQuitMessage();

} // namespace orx::platform
