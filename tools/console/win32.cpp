// Standard streams on Win32.
#include "../console.h"

#include <fcntl.h>
#include <io.h>

namespace orxutil {

bool IsTerminal(int stream) { return _isatty(stream) != 0; }

void SetBinaryMode(int stream) { _setmode(stream, _O_BINARY); }

} // namespace orxutil
