// The buffer a connection reads replies into: a 4096-byte base buffer that
// serves every frame up to that size without allocating, and a larger one,
// whole 4096-byte pages, for bigger frames. A large buffer is kept while the
// next large frame fits within one page of it and given up as soon as a
// frame fits the base buffer again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace orx::remote {

constexpr size_t kBaseBufferSize = 4096;

class MessageBuffer {
  public:
    MessageBuffer();

    // Makes room for size bytes, dropping the content. False when memory
    // for a large buffer cannot be had.
    bool SizeFor(size_t size);

    uint8_t *data() { return current_; }
    size_t capacity() const { return capacity_; }
    bool usesBaseBuffer() const { return current_ == base_.get(); }

  private:
    std::unique_ptr<uint8_t[]> base_;
    std::unique_ptr<uint8_t[]> large_;
    uint8_t *current_;
    size_t capacity_;
};

} // namespace orx::remote
