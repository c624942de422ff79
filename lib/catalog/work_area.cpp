// Work areas are addresses handed to callers, who may hand back anything:
// every live one is registered, and a value that names none is refused.
#include "work_area.h"

#include "platform/sync.h"

#include <new>
#include <set>

namespace orx::catalog {
namespace {

struct Registry {
    platform::Mutex mutex;
    std::set<WorkArea *> live ORX_GUARDED_BY(mutex);
};

// Never destroyed: environments left at process exit are shut down (and
// their work areas freed) after static destructors have begun.
Registry &TheRegistry() {
    static auto *registry = new Registry;
    return *registry;
}

WorkArea *Registered(Registry &registry, intptr_t value) ORX_REQUIRES(registry.mutex) {
    auto *area = reinterpret_cast<WorkArea *>(value);
    return registry.live.count(area) ? area : nullptr;
}

// Frees every work area of an environment that goes away.
void ReleaseAreasOf(Environment &env) {
    Registry &registry = TheRegistry();
    EnvSection section(env);
    platform::MutexLock guard(registry.mutex);
    for (auto it = registry.live.begin(); it != registry.live.end();) {
        if ((*it)->owner == &env) {
            delete *it;
            it = registry.live.erase(it);
        } else {
            ++it;
        }
    }
    env.catalog = 0;
}

} // namespace

WorkArea *RequestWorkArea(Environment &env) {
    Registry &registry = TheRegistry();
    platform::MutexLock guard(registry.mutex);
    if (WorkArea *area = Registered(registry, env.catalog); area && area->owner == &env)
        return area;
    InstallCatalogRelease(&ReleaseAreasOf);
    auto *area = new (std::nothrow) WorkArea;
    if (!area)
        return nullptr;
    try {
        registry.live.insert(area);
    } catch (...) {
        delete area;
        return nullptr;
    }
    area->owner = &env;
    env.catalog = reinterpret_cast<intptr_t>(area);
    return area;
}

int32_t OwnerOf(intptr_t value) {
    Registry &registry = TheRegistry();
    platform::MutexLock guard(registry.mutex);
    WorkArea *area = Registered(registry, value);
    return area ? area->owner->number : 0;
}

WorkArea *LiveArea(intptr_t value, const Environment &env) {
    Registry &registry = TheRegistry();
    platform::MutexLock guard(registry.mutex);
    WorkArea *area = Registered(registry, value);
    return area && area->owner == &env ? area : nullptr;
}

bool FreeWorkArea(intptr_t value) {
    const int32_t owner = OwnerOf(value);
    Pinned<Environment> env = owner ? PinEnvironment(owner) : Pinned<Environment>();
    if (!env)
        return false;
    EnvSection section(*env);
    WorkArea *area = LiveArea(value, *env);
    if (!area)
        return false;
    Registry &registry = TheRegistry();
    platform::MutexLock guard(registry.mutex);
    registry.live.erase(area);
    if (env->catalog == value)
        env->catalog = 0;
    delete area;
    return true;
}

bool OwnerWorksThroughServer(const WorkArea &area) { return area.owner->connection != nullptr; }

} // namespace orx::catalog
