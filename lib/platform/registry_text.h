// The settings store as REGEDIT4 text: a header line, then sections
// "[ROOT\Key\Sub]" with lines "name"="text", "name"=dword:0000000a,
// "name"=hex:01,02 or hex(N):.. for data of type N, and @= for the
// unnamed value. Names of keys and values compare without regard to case.
// Parsing keeps what it understands and skips other lines, so a damaged
// file still gives its readable settings.
#pragma once

#include "registry.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orx::platform {

constexpr uint32_t kRegistryText = 1;   // REG_SZ: the text and its NUL
constexpr uint32_t kRegistryBinary = 3; // REG_BINARY
constexpr uint32_t kRegistryNumber = 4; // REG_DWORD, little-endian

struct RegistryValue {
    std::string name; // empty for the unnamed value
    uint32_t type = kRegistryText;
    std::vector<uint8_t> data;
};

struct RegistryKey {
    std::string path; // the root's name, then the keys, separated by "\"
    std::vector<RegistryValue> values;

    RegistryValue *Value(const std::string &name);
    void Set(const RegistryValue &value);
    // False when the key has no value of that name.
    bool Remove(const std::string &name);
};

class RegistryText {
  public:
    static RegistryText Parse(const std::string &text);
    std::string Serialize() const;

    // The key of this full path, nullptr when it has no section.
    RegistryKey *Find(const std::string &path);
    // A key exists when it has a section or a key below it has one.
    bool Exists(const std::string &path) const;
    RegistryKey &Create(const std::string &path);

    const std::vector<RegistryKey> &Keys() const { return keys_; }

  private:
    std::vector<RegistryKey> keys_;
};

// A path's components at each "\": keys, then (for values) the value's name.
std::vector<std::string> RegistryPathComponents(const char *path);

// Whether a key or value name can stand in the store: no line breaks or NUL.
bool StorableRegistryName(const std::string &name);

} // namespace orx::platform
