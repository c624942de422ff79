// One key's tree nodes in a format-2 file: key node blocks reached through
// the block source, the root in the key root table. A damaged tree ends the
// operation with error 41 (22 for a root without its end entry).
#pragma once

#include "block_source.h"
#include "key_roots.h"

#include "keyed/keyed.h"

namespace orx::f2 {

class KeyNodes : public keyed::TreeNodes {
  public:
    KeyNodes(BlockSource &blocks, KeyRoots &roots, int key) : blocks_(blocks), roots_(roots), key_(key) {}

    const uint8_t *Read(uint32_t node) override;
    void Write(uint32_t node, const uint8_t *image) override;
    uint32_t Add() override;
    void Release(uint32_t node) override { blocks_.Release(node); }
    uint32_t Root() override { return roots_.Root(key_); }
    // The image Read gave last (null before any).
    const uint8_t *LastRead() const { return last_; }
    void SetRoot(uint32_t node) override { roots_.SetRoot(key_, node); }

  protected:
    void Unwind(keyed::TreeFault fault) override;

  private:
    BlockSource &blocks_;
    KeyRoots &roots_;
    int key_;
    const uint8_t *last_ = nullptr;
};

} // namespace orx::f2
