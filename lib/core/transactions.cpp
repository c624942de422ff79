// Transactions belong to an environment: commit and rollback visit every
// open handle of it.
#include "core.h"
#include "driver_registry.h"
#include "errors.h"

#include <orxio/orxio.h>

namespace orx {

namespace {

// An environment that works through a server has its transaction there too.
int32_t ForwardTransaction(Environment &env, int32_t which) ORX_REQUIRES(env.section) {
    const ServerHooks &hooks = Drivers().serverHooks();
    return env.connection && hooks.transaction ? hooks.transaction(env, which) : 0;
}

} // namespace

int32_t EndTransaction(Environment &env, bool commit) {
    EnvSection section(env);
    if (!env.transactionOpen)
        return -kErrNoTransaction;
    // Cleared before the handles are visited: a failed commit still ends it.
    env.transactionOpen = 0;
    int32_t result = 0;
    for (Handle *h = env.firstHandle, *next; h && result == 0; h = next) {
        next = h->next; // a handle closed during the transaction goes now
        if (!h->driver->KeepsTransactions())
            continue;
        try {
            int32_t slotResult = commit ? h->driver->CommitTX(*h) : h->driver->RollbackTX(*h);
            if (slotResult == -1 || slotResult == -2)
                result = slotResult;
        } catch (const RaisedError &) {
            result = -1;
        } catch (...) { // memory ran out
            AbandonFailedCall(*h);
            h->error = kErrNoMemory;
            result = -1;
        }
    }
    const int32_t forwarded = ForwardTransaction(env, commit ? 1 : 2);
    return result != 0 ? result : forwarded;
}

} // namespace orx

using namespace orx;

extern "C" {

// An environment number that was never issued gives -2, error 2 negated like
// the other transaction results.
ORXIO_API int32_t ORXIO_CALL ORK_BeginTX(ORK_ENV number) {
    Pinned<Environment> env = PinEnvironment(number);
    if (!env)
        return -kErrBadHandle;
    EnvSection section(*env);
    if (env->transactionOpen)
        return -kErrBeginInTransaction;
    env->transactionOpen = 1;
    const int32_t forwarded = ForwardTransaction(*env, 0);
    if (forwarded != 0)
        env->transactionOpen = 0;
    return forwarded;
}

ORXIO_API int32_t ORXIO_CALL ORK_CommitTX(ORK_ENV number) {
    Pinned<Environment> env = PinEnvironment(number);
    return env ? EndTransaction(*env, true) : -kErrBadHandle;
}

ORXIO_API int32_t ORXIO_CALL ORK_RollbackTX(ORK_ENV number) {
    Pinned<Environment> env = PinEnvironment(number);
    return env ? EndTransaction(*env, false) : -kErrBadHandle;
}

} // extern "C"
