// Critical sections, threads and time.
#pragma once

#include "thread_annotations.h"

#include <cstdint>
#include <memory>

namespace orx::platform {

// A mutual-exclusion section. It is not re-entrant: its users keep the
// owner thread and a nesting count beside it and enter it only once.
class ORX_CAPABILITY("section") CriticalSection {
  public:
    CriticalSection();
    ~CriticalSection();
    CriticalSection(const CriticalSection &) = delete;
    CriticalSection &operator=(const CriticalSection &) = delete;
    void Enter() ORX_ACQUIRE();
    void Leave() ORX_RELEASE();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A non-zero number that identifies the calling thread for as long as it runs.
uint64_t CurrentThreadId();

void SleepMilliseconds(uint32_t ms);

// A shorter sleep, for waits on what other processes hold only briefly (at
// least a millisecond on Win32).
void SleepMicroseconds(uint32_t us);

// Lets another thread run on this processor, if one is waiting.
void YieldThread();

// Seconds from an arbitrary fixed point; never goes backwards.
int64_t MonotonicSeconds();

} // namespace orx::platform
