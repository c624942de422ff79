/*
 * Replaces the global allocation functions with one malloc-backed allocator that can throw
 * std::bad_alloc on a chosen allocation. ArmFailingNew resets the count and sets the target.
 * Allocate counts only while armed. Every delete form frees with std::free to match.
 */
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> counted{0};
std::atomic<long> failAt{0};

void *Allocate(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        // With failAt 3, the third allocation after arming throws; failAt 0 never matches because
        // the first counted number is 1.
        const long number = ++counted;
        if (number == failAt.load(std::memory_order_relaxed))
            throw std::bad_alloc();
    }
    // A zero-size request still gets a non-null block, as operator new must return one.
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}

} // namespace

namespace orx::test {

void ArmFailingNew(long n) {
    counted = 0;
    failAt = n;
    counting = true;
}

long DisarmFailingNew() {
    counting = false;
    failAt = 0;
    return counted.load();
}

} // namespace orx::test

// Every unaligned form of the replaceable global allocation functions, so
// that no allocation comes from another allocator than the one that frees
// it (the sanitizers check that they match).
void *operator new(std::size_t size) { return Allocate(size); }
void *operator new[](std::size_t size) { return Allocate(size); }
// The nothrow forms turn the armed failure into a null return instead of an exception.
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}
void *operator new[](std::size_t size, const std::nothrow_t &tag) noexcept { return operator new(size, tag); }
void operator delete(void *memory, const std::nothrow_t &) noexcept { std::free(memory); }
void operator delete[](void *memory, const std::nothrow_t &) noexcept { std::free(memory); }
void operator delete(void *memory) noexcept { std::free(memory); }
void operator delete[](void *memory) noexcept { std::free(memory); }
void operator delete(void *memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void *memory, std::size_t) noexcept { std::free(memory); }
