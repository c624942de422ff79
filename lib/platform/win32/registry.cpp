// The registry routines over the real registry, walking the path one key at
// a time as the settings' callers expect: reads open keys for reading,
// writes open them with all access and never create one, and only create
// path makes keys.
#include "../registry.h"
#include "../registry_text.h"

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

namespace orx::platform {

namespace {

// LocalMachine maps to HKEY_LOCAL_MACHINE; every other root value maps to HKEY_CURRENT_USER.
HKEY RootKey(RegistryRoot root) { return root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

// Opens the keys components [0, count) below root, one at a time; nullptr
// when one is missing. create makes the missing ones.
HKEY OpenKeys(RegistryRoot root, const std::vector<std::string> &components, size_t count, REGSAM access,
              bool create) {
    // The walk starts at a predefined root handle, which is not closed here; own turns true only
    // once a key has been opened by this loop.
    HKEY key = RootKey(root);
    bool own = false;
    for (size_t i = 0; i < count; ++i) {
        HKEY next = nullptr;
        const LONG status = create ? RegCreateKeyExA(key, components[i].c_str(), 0, nullptr, 0, access, nullptr,
                                                     &next, nullptr)
                                   : RegOpenKeyExA(key, components[i].c_str(), 0, access, &next);
        // The parent is closed as soon as the child is tried, so at most one opened handle is
        // alive at a time. On a failed step the parent is already closed and nothing is left open.
        if (own)
            RegCloseKey(key);
        if (status != ERROR_SUCCESS)
            return nullptr;
        key = next;
        own = true;
    }
    // Reached when count is 0, for example a path of one component whose value sits directly under
    // the root.
    if (!own) {
        // The root itself: a handle of its own, so that callers close it alike.
        HKEY same = nullptr;
        // A null subkey opens a second handle to the root key itself, with the requested access.
        if (RegOpenKeyExA(key, nullptr, 0, access, &same) != ERROR_SUCCESS)
            return nullptr;
        key = same;
    }
    return key;
}

} // namespace

std::string RegistryStoreName() { return "the registry"; }

uint32_t ReadRegistryValue(RegistryRoot root, const char *path, void *buffer, uint32_t size) {
    // The last component names the value and the ones before it name keys: for components {"A",
    // "B", "Size"} the keys A then B are opened and the value Size is queried.
    const auto components = RegistryPathComponents(path);
    HKEY key = OpenKeys(root, components, components.size() - 1, KEY_READ, false);
    if (!key)
        return 0;
    // On input this is the buffer's room; on output it is the byte count stored. A value larger
    // than the buffer makes the query fail, and 0 is returned. The value's type is not checked.
    DWORD length = size;
    const LONG status =
        RegQueryValueExA(key, components.back().c_str(), nullptr, nullptr, static_cast<BYTE *>(buffer), &length);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? length : 0;
}

namespace {

// Stores data of the type under the path's keys, which must exist.
int WriteRegistryData(RegistryRoot root, const char *path, DWORD type, const BYTE *data, DWORD length) {
    const auto components = RegistryPathComponents(path);
    // Opened with create false, so a missing key gives 0 and nothing is made.
    HKEY key = OpenKeys(root, components, components.size() - 1, KEY_ALL_ACCESS, false);
    if (!key)
        return 0;
    const LONG status = RegSetValueExA(key, components.back().c_str(), 0, type, data, length);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 1 : 0;
}

} // namespace

int WriteRegistryText(RegistryRoot root, const char *path, const char *text) {
    // The length counts the terminating NUL, so the stored REG_SZ ends with one.
    return WriteRegistryData(root, path, REG_SZ, reinterpret_cast<const BYTE *>(text), DWORD(std::strlen(text) + 1));
}

int WriteRegistryNumber(RegistryRoot root, const char *path, uint32_t number) {
    // Always stored as a four-byte REG_DWORD.
    const DWORD value = number;
    return WriteRegistryData(root, path, REG_DWORD, reinterpret_cast<const BYTE *>(&value), sizeof value);
}

int CreateRegistryPath(RegistryRoot root, const char *path) {
    const auto components = RegistryPathComponents(path);
    // A single component is a value name directly under the root, so there are no keys to make and
    // the call succeeds.
    if (components.size() == 1)
        return 1;
    // Every component but the last is created or opened; the last is left as the value name.
    HKEY key = OpenKeys(root, components, components.size() - 1, KEY_ALL_ACCESS, true);
    if (!key)
        return 0;
    RegCloseKey(key);
    return 1;
}

bool RegistryKeyExists(RegistryRoot root, const char *path) {
    const auto components = RegistryPathComponents(path);
    // Here every component names a key, so count is the full size.
    HKEY key = OpenKeys(root, components, components.size(), KEY_READ, false);
    if (key)
        RegCloseKey(key);
    return key != nullptr;
}

bool ListRegistryValues(RegistryRoot root, const char *keyPath, std::vector<RegistryEntry> *values) {
    const auto components = RegistryPathComponents(keyPath);
    HKEY key = OpenKeys(root, components, components.size(), KEY_READ, false);
    if (!key)
        return false;
    values->clear();
    DWORD longestName = 0, longestData = 0;
    // The longest name and data sizes let both buffers be sized once. The name size excludes its
    // NUL, hence the +1.
    bool ok = RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longestName,
                               &longestData, nullptr, nullptr) == ERROR_SUCCESS;
    std::vector<char> name(longestName + 1);
    std::vector<BYTE> data(longestData + 1);
    for (DWORD index = 0; ok; ++index) {
        DWORD nameLength = DWORD(name.size()), dataLength = DWORD(data.size() - 1);
        const LONG status = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, nullptr, data.data(), &dataLength);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ok = status == ERROR_SUCCESS;
        if (ok) {
            // Data is taken as text: for non-string types the entry holds the bytes up to the
            // first zero.
            data[dataLength] = 0;
            // A failed enumeration stops the loop with false, but the entries already pushed stay
            // in values.
            values->push_back({std::string(name.data(), nameLength), reinterpret_cast<const char *>(data.data())});
        }
    }
    RegCloseKey(key);
    return ok;
}

int DeleteRegistryValue(RegistryRoot root, const char *path) {
    const auto components = RegistryPathComponents(path);
    HKEY key = OpenKeys(root, components, components.size() - 1, KEY_ALL_ACCESS, false);
    if (!key)
        return 0;
    const LONG status = RegDeleteValueA(key, components.back().c_str());
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? 1 : 0;
}

int CopyRegistryValues(RegistryRoot root, const char *source, const char *target) {
    const auto from = RegistryPathComponents(source), to = RegistryPathComponents(target);
    // Source and target are both full key paths, and the target key must already exist.
    HKEY in = OpenKeys(root, from, from.size(), KEY_READ, false);
    if (!in)
        return -1;
    HKEY out = OpenKeys(root, to, to.size(), KEY_ALL_ACCESS, false);
    if (!out) {
        RegCloseKey(in);
        return -1;
    }
    int result = 0;
    for (DWORD index = 0;; ++index) {
        // Names and data are capped at kRegistryCopyRoom bytes; a larger value fails its
        // enumeration and counts as a failure.
        char name[kRegistryCopyRoom];
        BYTE data[kRegistryCopyRoom];
        DWORD nameLength = sizeof name, dataLength = sizeof data;
        const LONG status = RegEnumValueA(in, index, name, &nameLength, nullptr, nullptr, data, &dataLength);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        if (status != ERROR_SUCCESS ||
            RegSetValueExA(out, name, 0, REG_SZ, data, dataLength) != ERROR_SUCCESS)
            result = -1; // left out; the other values are still copied
    }
    RegCloseKey(out);
    RegCloseKey(in);
    // 0 when every value was copied; -1 when a key is missing or any value failed.
    return result;
}

} // namespace orx::platform
