// Where each key's tree begins: the header's key root table, which the file
// control block keeps and writes with the header. The key trees ask for and
// change roots through this alone; tests give their own table.
#pragma once

#include <cstdint>

namespace orx::f2 {

class KeyRoots {
  public:
    virtual ~KeyRoots() = default;
    // The root node of key `key`, 0 when the key has no entries.
    virtual uint32_t Root(int key) = 0;
    // A new root; the header is to be written.
    virtual void SetRoot(int key, uint32_t node) = 0;
};

} // namespace orx::f2
