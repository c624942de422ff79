// Standard streams on Win32.
#include "../platform.h"

#include <fcntl.h>
#include <io.h>

namespace orx::platform {

bool IsTerminal(int stream) { return _isatty(stream) != 0; }

void SetBinaryMode(int stream) { _setmode(stream, _O_BINARY); }

} // namespace orx::platform
