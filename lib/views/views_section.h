// The one process-wide section around every call into the views runtime. A
// thread already inside (the runtime opening a view of its own while it
// serves one) passes without entering again, so views never deadlock on
// themselves; other threads wait, one runtime call at a time per process.
#pragma once

#include "platform/sync.h"

#include <atomic>
#include <cstdint>

namespace orx {

class ViewsSection {
  public:
    void Enter();
    void Leave();

  private:
    platform::CriticalSection section_;
    std::atomic<uint64_t> owner_{0}; // the thread inside; read by others
    int nesting_ = 0;                // the owner's
};

ViewsSection &TheViewsSection();

// Holds the views section for a scope. (Nothing is marked as guarded by it:
// what it guards lives in the runtime.)
class ViewsScope {
  public:
    ViewsScope() : section_(TheViewsSection()) { section_.Enter(); }
    ~ViewsScope() { section_.Leave(); }
    ViewsScope(const ViewsScope &) = delete;
    ViewsScope &operator=(const ViewsScope &) = delete;

  private:
    ViewsSection &section_;
};

} // namespace orx
