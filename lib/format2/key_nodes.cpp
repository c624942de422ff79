/*
 * Adapts the generic key tree to format-2 storage: nodes are key node blocks read, changed and
 * added through the block source, and tree faults end the operation as raised errors.
 */
#include "key_nodes.h"

#include "core/errors.h"

#include <cstring>

namespace orx::f2 {

const uint8_t *KeyNodes::Read(uint32_t node) { return last_ = blocks_.Read(node, kKeyNodeBlock); }

void KeyNodes::Write(uint32_t node, const uint8_t *image) {
    uint8_t *block = blocks_.Change(node, kKeyNodeBlock);
    // Only bytes from kBlockCount on come from the image; the block's leading bytes stay as Change
    // left them.
    std::memcpy(block + kBlockCount, image + kBlockCount, blocks_.BlockSize() - kBlockCount);
}

uint32_t KeyNodes::Add() {
    uint32_t node = 0;
    blocks_.Add(kKeyNodeBlock, &node);
    return node;
}

void KeyNodes::Unwind(keyed::TreeFault fault) {
    blocks_.Raise(fault == keyed::TreeFault::NoEndMarker ? kErrNoEndMarker : kErrBufferContents);
}

} // namespace orx::f2
