/*
 * Loads shared libraries with dlopen and finds their symbols. The global-block and quit-message
 * routines have nothing to do on POSIX.
 */
#include "../dynamic_library.h"

#include <dlfcn.h>

namespace orx::platform {

Library *LoadLibraryFile(const std::string &name) {
    // RTLD_NOW makes a library with unresolved symbols fail here, at load time.
    return static_cast<Library *>(dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL));
}

void *FindLibrarySymbol(Library *library, const char *symbol) {
    return library ? dlsym(library, symbol) : nullptr;
}

void FreeLibraryFile(Library *library) {
    if (library)
        dlclose(library);
}

size_t GlobalBlockSize(void *) { return 0; }

void FreeGlobalBlock(void *) {}

void DropPendingQuitMessage() {}

} // namespace orx::platform
