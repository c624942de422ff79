#include "../platform.h"

#include <windows.h>

namespace orx::platform {

// A slim reader/writer lock taken exclusively: cheaper than a critical
// section, and the section's users count re-entry themselves.
struct CriticalSection::Impl {
    SRWLOCK lock = SRWLOCK_INIT;
};

CriticalSection::CriticalSection() : impl_(std::make_unique<Impl>()) {}
CriticalSection::~CriticalSection() = default;
void CriticalSection::Enter() { AcquireSRWLockExclusive(&impl_->lock); }
void CriticalSection::Leave() { ReleaseSRWLockExclusive(&impl_->lock); }

} // namespace orx::platform
