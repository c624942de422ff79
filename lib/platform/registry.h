// The settings store of the server and its control panel: four routines that
// take a whole key path in one text, components separated by "\". On
// Windows they work on the real registry; elsewhere on a text file in
// REGEDIT4 form (registry_store.h). The path text is never changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orx::platform {

enum class RegistryRoot { LocalMachine, CurrentUser };

// Reads the value named by the path's last component below the keys before
// it. Returns the number of bytes stored in buffer (a text's NUL counts),
// 0 when a key or the value is missing or the value is longer than size.
uint32_t ReadRegistryValue(RegistryRoot root, const char *path, void *buffer, uint32_t size);

// Stores text (with its NUL) as the value named by the path's last
// component; every key before it must exist. 1 on success, 0 on failure.
int WriteRegistryText(RegistryRoot root, const char *path, const char *text);

// Stores a 32-bit number (REG_DWORD) the same way. 1 on success, 0 on failure.
int WriteRegistryNumber(RegistryRoot root, const char *path, uint32_t number);

// Creates every key of the path that a "\" follows (so a path must end in
// "\" for its last key to be made). 1 on success, 0 on failure.
int CreateRegistryPath(RegistryRoot root, const char *path);

// Copies every value of the source key into the target key as text. 0 when
// every value was copied, -1 otherwise; values whose name or data is longer
// than 256 bytes are left out (and make the result -1), the rest are copied.
int CopyRegistryValues(RegistryRoot root, const char *source, const char *target);

// One value of a key, its data read as text (up to its first NUL).
struct RegistryEntry {
    std::string name;
    std::string text;
};

// Every value of the key the path names, in the store's order. False when
// the key is missing or cannot be read.
bool ListRegistryValues(RegistryRoot root, const char *keyPath, std::vector<RegistryEntry> *values);

// Deletes the value named by the path's last component. 1 on success, 0 when
// a key or the value is missing or the store cannot be written.
int DeleteRegistryValue(RegistryRoot root, const char *path);

// Whether the key path names an existing key.
bool RegistryKeyExists(RegistryRoot root, const char *path);

// Where the settings are kept, for messages: the store file's name, or the
// registry.
std::string RegistryStoreName();

// Names compare as the registry compares them: ASCII letters without case.
bool SameRegistryName(const std::string &a, const std::string &b);

// The room of copy values' name and data buffers.
constexpr uint32_t kRegistryCopyRoom = 256;

} // namespace orx::platform
