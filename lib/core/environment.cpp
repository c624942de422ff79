// Environments: allocation, release, shutdown, and the shutdown of whatever a
// process leaves open when the library is unloaded.
#include "core.h"

#include <orxio/orxio.h>

#include <mutex>

namespace orx {

namespace {

// The process-wide environment list (newest first) and its lock. Never
// destroyed, for the same reason as the number tables.
struct EnvironmentList {
    std::mutex mutex;
    Environment *head = nullptr;
};

EnvironmentList &List() {
    static auto *list = new EnvironmentList;
    return *list;
}

void WaitWhileBusy(const Environment &env) {
    for (int i = 0; i < 20 && env.busy.load() != 0; ++i)
        platform::SleepMilliseconds(50);
}

Environment *AllocateEnvironment() {
    EnvironmentList &list = List();
    std::lock_guard<std::mutex> guard(list.mutex);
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

// Runs ShutdownEnv for every environment left when the library goes away.
struct ProcessDetach {
    ~ProcessDetach() {
        EnvironmentList &list = List();
        std::lock_guard<std::mutex> guard(list.mutex);
        for (Environment *env = list.head; env; env = env->next)
            ShutdownEnv(*env);
    }
} processDetach;

} // namespace

void ShutdownEnv(Environment &env) {
    env.keepLocks.store(0);
    if (env.releaseThread.joinable())
        env.releaseThread.join(); // it stops once keep-locks mode is off
    WaitWhileBusy(env);
    {
        EnvSection section(env);
        if (env.transactionOpen)
            EndTransaction(env, false);
        while (Handle *head = env.firstHandle) {
            ORK_close(head->number);
            if (env.firstHandle == head) // its close failed: let it go by hand
                DestroyHandle(head);
        }
    }
    WaitWhileBusy(env);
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
        std::lock_guard<std::mutex> guard(list.mutex);
        env = FindEnvironment(number);
        if (!env || env == defaultEnvironment)
            return;
        for (Environment **link = &list.head; *link; link = &(*link)->next) {
            if (*link == env) {
                *link = env->next;
                break;
            }
        }
        RetireEnvironmentNumber(number);
    }
    ShutdownEnv(*env);
    delete env;
}

} // extern "C"
