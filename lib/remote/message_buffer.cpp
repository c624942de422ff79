#include "message_buffer.h"

#include <new>

namespace orx::remote {

MessageBuffer::MessageBuffer()
    : base_(new uint8_t[kBaseBufferSize]), current_(base_.get()), capacity_(kBaseBufferSize) {}

bool MessageBuffer::SizeFor(size_t size) {
    if (size <= kBaseBufferSize) {
        large_.reset();
        current_ = base_.get();
        capacity_ = kBaseBufferSize;
        return true;
    }
    // A large buffer that holds the frame with less than a page to spare
    // stays; any other is replaced by one of whole pages.
    if (large_ && size < capacity_ && capacity_ < size + kBaseBufferSize)
        return true;
    const size_t pages = (size + kBaseBufferSize - 1) / kBaseBufferSize;
    const size_t wanted = pages * kBaseBufferSize;
    if (large_ && wanted == capacity_)
        return true;
    large_.reset();
    current_ = base_.get();
    capacity_ = kBaseBufferSize;
    large_.reset(new (std::nothrow) uint8_t[wanted]);
    if (!large_)
        return false;
    current_ = large_.get();
    capacity_ = wanted;
    return true;
}

} // namespace orx::remote
