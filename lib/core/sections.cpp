// The two re-entrant critical sections: one per environment, one per open
// file, each a plain lock with its owner thread and nesting count beside it,
// so that re-entry only counts and an error releases exactly what the
// raising thread holds. Re-entry is more than the lock
// analysis can follow: it takes these functions at their annotations.
#include "core.h"

namespace orx {

void EnterEnv(Environment &env) ORX_NO_THREAD_SAFETY_ANALYSIS {
    uint64_t me = platform::CurrentThreadId();
    if (env.owner.load() != me) {
        env.section.Enter();
        env.owner.store(me);
    }
    ++env.nesting;
}

void LeaveEnv(Environment &env) ORX_NO_THREAD_SAFETY_ANALYSIS {
    if (env.nesting == 0 && env.owner.load() == 0)
        return;
    if (--env.nesting <= 0) {
        env.nesting = 0;
        env.owner.store(0);
        env.section.Leave();
    }
}

// The section belongs to the file, whichever of its handles a thread comes
// through: the file counts the owner's entries, so that only the first takes
// the lock and only the last gives it up. The handle counts its own, so that
// an error can tell whether the raising thread is inside the file through it.
void EnterFile(Handle &h) ORX_NO_THREAD_SAFETY_ANALYSIS {
    FileControlBlock &fcb = *h.fcb;
    const uint64_t me = platform::CurrentThreadId();
    // Only the owner stores its own id here, so a thread that reads its id
    // holds the section; any other value means it does not.
    if (fcb.sectionOwner.load(std::memory_order_relaxed) != me) {
        fcb.section.Enter();
        fcb.sectionOwner.store(me, std::memory_order_relaxed);
    }
    // Only the owner changes the count; others (the release thread) just read it.
    fcb.nesting.store(fcb.nesting.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (h.fileLockNesting++ == 0)
        h.fileLockOwner.store(me, std::memory_order_relaxed);
}

void LeaveFile(Handle &h) ORX_NO_THREAD_SAFETY_ANALYSIS {
    FileControlBlock &fcb = *h.fcb;
    if (--h.fileLockNesting < 1) {
        h.fileLockNesting = 0;
        h.fileLockOwner.store(0, std::memory_order_relaxed);
    }
    const int nesting = fcb.nesting.load(std::memory_order_relaxed) - 1;
    fcb.nesting.store(nesting, std::memory_order_relaxed);
    if (nesting <= 0) {
        fcb.nesting.store(0, std::memory_order_relaxed);
        fcb.sectionOwner.store(0, std::memory_order_relaxed);
        fcb.section.Leave();
    }
}

} // namespace orx
