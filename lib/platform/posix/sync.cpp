#include "../platform.h"

#include <mutex>

namespace orx::platform {

struct CriticalSection::Impl {
    std::mutex mutex;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::Enter() { impl_->mutex.lock(); }
void CriticalSection::Leave() { impl_->mutex.unlock(); }

} // namespace orx::platform
