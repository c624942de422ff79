// While an environment keeps header locks between calls, one thread per
// environment makes idle files give them up, so that other processes get a
// turn within about a second.
#include "format1.h"

namespace orx::f1 {
namespace {

constexpr int kNapsPerPass = 3;
constexpr uint32_t kNapMs = 100;

void ReleaseIdleHeaders(Environment &env) {
    EnvSection section(env);
    env.passCounter.fetch_add(1);
    for (Handle *h = env.firstHandle; h; h = h->next) {
        if (h->type != kTypeFormat1)
            continue;
        Format1Handle &f = AsFormat1(*h);
        File &file = f.file();
        if (!(file.state & kStateNoOtherWriter))
            continue;
        if (!(file.state & kStateReleaseAsked)) {
            file.state |= kStateReleaseAsked;
        } else if (file.nesting < 1) {
            try {
                TakeHeaderLock(f);
                ReleaseHeaderLock(f, true);
            } catch (const RaisedError &) {
                // The error stays on the handle; the next call sees it.
            }
        }
    }
}

void Run(Environment *env) {
    env->releaseThreadRunning.store(true);
    while (env->keepLocks.load() && !env->transactionOpen) {
        for (int nap = 0; nap < kNapsPerPass && env->keepLocks.load(); ++nap)
            platform::SleepMilliseconds(kNapMs);
        if (!env->keepLocks.load())
            break;
        env->busy.fetch_add(1);
        ReleaseIdleHeaders(*env);
        env->busy.fetch_sub(1);
    }
    env->releaseThreadRunning.store(false);
}

} // namespace

void EnsureReleaseThread(Environment &env) {
    if (!env.keepLocks.load() || env.releaseThreadRunning.load())
        return;
    if (env.releaseThread.joinable())
        env.releaseThread.join(); // a thread that has stopped
    env.releaseThread = std::thread(Run, &env);
    for (int i = 0; i < 20 && !env.releaseThreadRunning.load(); ++i)
        platform::SleepMilliseconds(50);
}

} // namespace orx::f1
