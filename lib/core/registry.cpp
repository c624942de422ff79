// The process-wide tables of environments and handles, and the bookkeeping of
// an environment's handle list.
#include "core.h"
#include "errors.h"
#include "number_table.h"
#include "restrict.h"

namespace orx {
namespace {

NumberTable<Handle> &Handles() {
    // Never destroyed: environments still open at process exit are shut
    // down after static destructors have begun.
    static auto *table = new NumberTable<Handle>(false);
    return *table;
}

NumberTable<Environment> &Environments() {
    static auto *table = new NumberTable<Environment>(true);
    return *table;
}

} // namespace

Handle::Handle() = default;
Handle::~Handle() = default;

int32_t IssueEnvironmentNumber(Environment &env) { return Environments().Issue(&env); }

bool RetireEnvironmentNumber(int32_t number) { return Environments().Retire(number) != nullptr; }

Environment *FindEnvironment(int32_t number) { return Environments().Find(number); }

Handle *FindHandle(int32_t number) { return Handles().Find(number); }

Pinned<Handle> PinHandle(int32_t number) {
    std::atomic<int32_t> *pins = nullptr;
    Handle *h = Handles().Pin(number, &pins);
    return Pinned<Handle>(h, pins);
}

Pinned<Environment> PinEnvironment(int32_t number) {
    std::atomic<int32_t> *pins = nullptr;
    Environment *env = Environments().Pin(number, &pins);
    return Pinned<Environment>(env, pins);
}

void WaitForCallsInside(const Environment &env) { Environments().Drain(env.number); }

Handle *TakeHandleForClose(int32_t number) {
    Handle *h = Handles().Retire(number);
    if (h) // retired: no new pin can come; the calls inside go first
        Handles().Drain(number);
    return h; // null: not a handle, or another thread's close got it
}

void RegisterHandle(Handle &h) {
    h.number = Handles().Issue(&h);
    if (h.number == 0)
        RaiseOpenError(kErrTooManyHandles);
    EnvSection section(*h.env);
    h.next = h.env->firstHandle;
    h.env->firstHandle = &h;
}

void DestroyHandle(Handle *h) {
    {
        EnvSection section(*h->env);
        for (Handle **link = &h->env->firstHandle; *link; link = &(*link)->next) {
            if (*link == h) {
                *link = h->next;
                break;
            }
        }
    }
    // Numbers of handles that no close took (a failed open) are retired here.
    if (Handles().Retire(h->number))
        Handles().Drain(h->number);
    delete h;
}

int IsLastUser(const Handle &h) {
    for (const Handle *other = h.env->firstHandle; other; other = other->next)
        if (other != &h && other->type == h.type && other->fcb == h.fcb)
            return 0;
    return 1;
}

void DestroyHandleAndFile(Handle &h) {
    FileControlBlock *file = h.fcb;
    const bool last = IsLastUser(h);
    DestroyHandle(&h);
    if (last)
        delete file;
}

FileControlBlock *FindSharedFileControlBlock(const Environment &env, int32_t type, const std::string &resolvedPath) {
    for (const Handle *h = env.firstHandle; h; h = h->next)
        if (h->type == type && h->fcb && h->fcb->resolvedPath == resolvedPath)
            return h->fcb;
    return nullptr;
}

std::unique_ptr<uint8_t[]> AllocZeroed(Handle &h, size_t size) {
    try {
        return std::unique_ptr<uint8_t[]>(new uint8_t[size]());
    } catch (const std::bad_alloc &) {
        RaiseError(h, kErrNoMemory);
    }
}

} // namespace orx
