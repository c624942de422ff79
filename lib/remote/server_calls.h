// What core hands to the server side for an environment that works through
// a server.
#pragma once

#include "../core/core.h"

namespace orx::remote {

// Begin (0), commit (1) or roll back (2) on the server: its result, -1 when
// it cannot be reached. The end of a transaction also closes the handles
// closed inside it.
int32_t ForwardTransaction(Environment &env, int32_t which);

// A mode the caller changed, set on the server's environment too.
void ForwardMode(Environment &env, int32_t mode, intptr_t value);

// A condition stored on a server's file: 0, or -1 with the handle's error.
int32_t ForwardRestriction(Handle &h, int32_t slot, const ORK_RESTRICTION *record);

// ORK_read_FIRST on a plain handle: the packet (length bytes, at least
// one) is read on the server, which sets the conditions, seeks and reads.
int32_t ForwardReadFirst(Handle &h, const RestrictedReadArgs &args, const void *packet, int32_t length);

} // namespace orx::remote
