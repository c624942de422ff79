// The two re-entrant critical sections: one per environment, one per open
// file. The owner-thread fields make re-entry cheap and let an error release
// exactly what the raising thread holds. Re-entry is more than the lock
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

void EnterFile(Handle &h) ORX_NO_THREAD_SAFETY_ANALYSIS {
    uint64_t me = platform::CurrentThreadId();
    if (h.fileLockOwner.load() != me) {
        h.fcb->section.Enter();
        h.fileLockOwner.store(me);
    }
    ++h.fcb->nesting;
    ++h.fileLockNesting;
}

void LeaveFile(Handle &h) ORX_NO_THREAD_SAFETY_ANALYSIS {
    --h.fcb->nesting;
    if (--h.fileLockNesting < 1) {
        h.fileLockNesting = 0;
        h.fileLockOwner.store(0);
        // Each handle entered the section once; it leaves it once.
        h.fcb->section.Leave();
    }
}

} // namespace orx
