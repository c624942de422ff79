// The platform layer: everything the library needs from the operating
// system, behind small interfaces with a Win32 and a POSIX implementation.
// Nothing outside lib/platform/ includes system headers. Sockets and dynamic
// loading have headers of their own (sockets.h, dynamic_library.h) for the
// few areas that need them.
#pragma once

#include "files.h"
#include "paths.h"
#include "sync.h"
