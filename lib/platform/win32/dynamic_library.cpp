#include "../dynamic_library.h"

#include <windows.h>

namespace orx::platform {

Library *LoadLibraryFile(const std::string &name) {
    return reinterpret_cast<Library *>(LoadLibraryA(name.c_str()));
}

void *FindLibrarySymbol(Library *library, const char *symbol) {
    return library ? reinterpret_cast<void *>(GetProcAddress(reinterpret_cast<HMODULE>(library), symbol)) : nullptr;
}

void FreeLibraryFile(Library *library) {
    if (library)
        FreeLibrary(reinterpret_cast<HMODULE>(library));
}

} // namespace orx::platform
