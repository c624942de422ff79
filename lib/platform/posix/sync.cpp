#include "../platform.h"

#include <atomic>
#include <mutex>

#if defined(__linux__)
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace orx::platform {

#if defined(__linux__)

// Every read call enters its file's section once, almost always with nobody
// else inside: a word taken with one compare-and-swap and released with one
// exchange costs a fraction of a library mutex, and the kernel's wait queue
// is asked only when a thread must wait. States: 0 free, 1 held, 2 held
// with a thread waiting (or about to).
struct CriticalSection::Impl {
    std::atomic<int> state{0};
    static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

    void Wait() { syscall(SYS_futex, reinterpret_cast<int *>(&state), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0); }
    void WakeOne() { syscall(SYS_futex, reinterpret_cast<int *>(&state), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {}
CriticalSection::~CriticalSection() = default;

void CriticalSection::Enter() {
    int expected = 0;
    if (impl_->state.compare_exchange_strong(expected, 1, std::memory_order_acquire))
        return;
    // Sections are held briefly: look a while before asking the kernel.
    for (int spins = 0; spins < 100; ++spins) {
        expected = 0;
        if (impl_->state.load(std::memory_order_relaxed) == 0 &&
            impl_->state.compare_exchange_strong(expected, 1, std::memory_order_acquire))
            return;
    }
    while (impl_->state.exchange(2, std::memory_order_acquire) != 0)
        impl_->Wait();
}

void CriticalSection::Leave() {
    if (impl_->state.exchange(0, std::memory_order_release) == 2)
        impl_->WakeOne();
}

#else

struct CriticalSection::Impl {
    std::mutex mutex;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::Enter() { impl_->mutex.lock(); }
void CriticalSection::Leave() { impl_->mutex.unlock(); }

#endif

} // namespace orx::platform
