// Environments: allocation, release, shutdown, and the shutdown of whatever a
// process leaves open when the library is unloaded.
#include "core.h"
#include "driver_registry.h"

#include <orxio/orxio.h>

#include <atomic>
#include <thread>

namespace orx {

namespace {

// The process-wide environment list (newest first) and its lock. Never
// destroyed, for the same reason as the number tables.
struct EnvironmentList {
    platform::Mutex mutex;
    Environment *head ORX_GUARDED_BY(mutex) = nullptr;
};

EnvironmentList &List() {
    static auto *list = new EnvironmentList;
    return *list;
}

void WaitWhileBusy(const Environment &env) {
    for (int i = 0; i < 20 && env.busy.load() != 0; ++i)
        platform::SleepMilliseconds(50);
}

// Runs ShutdownEnv for every environment left when the library goes away.
// Set up when the first environment is made, so that it runs before the
// destructors of whatever the library had built by then; what the closes use
// later (the drivers, the number tables) is never destroyed.
struct ProcessDetach {
    ~ProcessDetach() {
        EnvironmentList &list = List();
        platform::MutexLock guard(list.mutex);
        for (Environment *env = list.head; env; env = env->next)
            ShutdownEnv(*env);
    }
};

Environment *AllocateEnvironment() {
    static ProcessDetach processDetach;
    EnvironmentList &list = List();
    platform::MutexLock guard(list.mutex);
    Environment *env = new (std::nothrow) Environment;
    if (!env)
        return nullptr;
    env->number = IssueEnvironmentNumber(*env);
    if (env->number == 0) {
        delete env;
        return nullptr;
    }
    env->next = list.head;
    list.head = env;
    return env;
}

// Closes the environment's handles one by one. A close waits for the calls
// still inside its handle, and those may need the environment's section:
// the section is held only to look at the list, never across a close.
void CloseAllHandles(Environment &env) {
    for (;;) {
        int32_t number;
        {
            EnvSection section(env);
            Handle *head = env.firstHandle;
            if (!head)
                return;
            if (head->closing) { // a close ran and left it: let it go by hand
                DestroyHandle(head);
                continue;
            }
            number = head->number;
        }
        if (ORK_close(number) != 0)
            std::this_thread::yield(); // maybe another thread's close, just starting
    }
}

std::atomic<CatalogRelease> catalogRelease{nullptr};

} // namespace

void InstallCatalogRelease(CatalogRelease release) { catalogRelease.store(release); }

void ShutdownEnv(Environment &env) {
    env.keepLocks.store(0);
    if (env.releaseThread.joinable())
        env.releaseThread.join(); // it stops once keep-locks mode is off
    WaitWhileBusy(env);
    if (env.transactionOpen)
        EndTransaction(env, false);
    CloseAllHandles(env);
    WaitWhileBusy(env);
    if (auto disconnect = Drivers().serverHooks().disconnect)
        disconnect(env);
    if (CatalogRelease release = catalogRelease.load())
        release(env);
}

static Environment *defaultEnvironment = nullptr;

Environment &DefaultEnvironment() {
    // Files opened without an environment share this one; it lives until the
    // process ends and is shut down with the others.
    static Environment *env = defaultEnvironment = AllocateEnvironment();
    if (!env)
        throw std::bad_alloc();
    return *env;
}

} // namespace orx

using namespace orx;

extern "C" {

ORXIO_API ORK_ENV ORXIO_CALL ORK_AllocEnv(void) {
    Environment *env = AllocateEnvironment();
    return env ? env->number : 0;
}

ORXIO_API void ORXIO_CALL ORK_DeAllocEnv(ORK_ENV number) {
    EnvironmentList &list = List();
    Environment *env;
    {
        // Unlinked and retired under one lock, so that of two concurrent
        // releases of one number only one goes on.
        platform::MutexLock guard(list.mutex);
        env = FindEnvironment(number);
        if (!env || env == defaultEnvironment || !RetireEnvironmentNumber(number))
            return;
        for (Environment **link = &list.head; *link; link = &(*link)->next) {
            if (*link == env) {
                *link = env->next;
                break;
            }
        }
    }
    // No call can find it any more; those already inside finish first.
    WaitForCallsInside(*env);
    ShutdownEnv(*env);
    delete env;
}

} // extern "C"
