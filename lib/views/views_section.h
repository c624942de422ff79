// The one process-wide section around every call into the views runtime. A
// thread already inside (the runtime opening a view of its own while it
// serves one) passes without entering again, so views never deadlock on
// themselves; other threads wait, one runtime call at a time per process.
#pragma once

#include "platform/sync.h"
#include "platform/thread_annotations.h"

#include <atomic>
#include <cstdint>

namespace orx {

class ORX_CAPABILITY("views section") ViewsSection {
  public:
    void Enter() ORX_ACQUIRE();
    void Leave() ORX_RELEASE();

  private:
    platform::CriticalSection section_;
    std::atomic<uint64_t> owner_{0}; // the thread inside; read by others
    int nesting_ = 0;                // the owner's
};

ViewsSection &TheViewsSection();

class ORX_SCOPED_CAPABILITY ViewsScope {
  public:
    ViewsScope() ORX_ACQUIRE(TheViewsSection()) { TheViewsSection().Enter(); }
    ~ViewsScope() ORX_RELEASE() { TheViewsSection().Leave(); }
    ViewsScope(const ViewsScope &) = delete;
    ViewsScope &operator=(const ViewsScope &) = delete;
};

} // namespace orx
