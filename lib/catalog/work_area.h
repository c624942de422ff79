// The catalog work area of an environment: the source and texts of the last
// list request, the table and column lists and their fetch positions.
#pragma once

#include "entries.h"

#include "core/core.h"

#include <vector>

namespace orx::catalog {

struct WorkArea {
    Environment *owner = nullptr;
    char source[256] = {};
    char text2[256] = {};
    char text3[256] = {};
    std::vector<TableEntry> tables;
    size_t tablePosition = 0;
    std::vector<ColumnEntry> columns;
    size_t columnPosition = 0;
    bool forwarded = false; // the last list was made on the owner's server
};

// The work area of env, made on the first request; null when memory runs
// out. The caller holds env's section.
WorkArea *RequestWorkArea(Environment &env) ORX_REQUIRES(env.section);

// Runs body(area) inside the owner environment's section when value names a
// live work area; otherwise returns 0 without calling it.
template <class Body> int32_t WithWorkArea(intptr_t value, Body &&body);

// Frees a work area and clears its environment's pointer to it: false when
// value names no live work area.
bool FreeWorkArea(intptr_t value);

// Whether the owner environment works through an I/O server. Called inside
// WithWorkArea, which holds the owner's section.
bool OwnerWorksThroughServer(const WorkArea &area) ORX_NO_THREAD_SAFETY_ANALYSIS;

// ---- internals of WithWorkArea

// The owner environment's number of a live work area, or 0.
int32_t OwnerOf(intptr_t value);
// Whether value still names a live work area of env (under env's section).
WorkArea *LiveArea(intptr_t value, const Environment &env);

template <class Body> int32_t WithWorkArea(intptr_t value, Body &&body) {
    const int32_t owner = OwnerOf(value);
    if (owner == 0)
        return 0;
    Pinned<Environment> env = PinEnvironment(owner);
    if (!env)
        return 0;
    EnvSection section(*env);
    WorkArea *area = LiveArea(value, *env);
    return area ? body(*area) : 0;
}

} // namespace orx::catalog
