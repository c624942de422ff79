// Standard streams on POSIX.
#include "../platform.h"

#include <unistd.h>

namespace orx::platform {

bool IsTerminal(int stream) { return isatty(stream) == 1; }

void SetBinaryMode(int) {}

} // namespace orx::platform
