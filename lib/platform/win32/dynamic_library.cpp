/*
 * Wraps the Win32 loader behind an opaque Library pointer, which is the module handle cast, and
 * adds helpers for global memory blocks and the thread's message queue; a null library or block is
 * passed over.
 */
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

size_t GlobalBlockSize(void *block) {
    HGLOBAL handle = block ? GlobalHandle(block) : nullptr;
    return handle ? GlobalSize(handle) : 0;
}

// GlobalHandle maps the block's pointer back to its handle, and the block is unlocked before it is
// freed.
void FreeGlobalBlock(void *block) {
    HGLOBAL handle = block ? GlobalHandle(block) : nullptr;
    if (!handle)
        return;
    GlobalUnlock(handle);
    GlobalFree(handle);
}

void DropPendingQuitMessage() {
    MSG message;
    PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

} // namespace orx::platform
