/*
 * Keeps the connection's records of environments and handles current, and on release closes each
 * handle, then rolls back and frees each environment.
 */
#include "connection_objects.h"

namespace orx::server {

void ConnectionObjects::ForgetEnvironment(ORK_ENV env) {
    environments_.erase(env);
    // Erase returns the next iterator, so the loop steps on only when it keeps an entry.
    for (auto it = handles_.begin(); it != handles_.end();)
        it = it->second == env ? handles_.erase(it) : std::next(it);
}

void ConnectionObjects::ReleaseAll() {
    for (const auto &[handle, env] : handles_)
        ORK_close(handle);
    handles_.clear();
    for (ORK_ENV env : environments_) {
        ORK_RollbackTX(env);
        ORK_DeAllocEnv(env);
    }
    environments_.clear();
}

} // namespace orx::server
