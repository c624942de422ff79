// Standard streams on POSIX.
#include "../console.h"

#include <unistd.h>

namespace orxutil {

bool IsTerminal(int stream) { return isatty(stream) == 1; }

void SetBinaryMode(int) {}

} // namespace orxutil
