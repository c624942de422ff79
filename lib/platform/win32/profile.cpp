// Profile strings on Windows: the system's own reader.
#include "../profile.h"

#include <windows.h>

namespace orx::platform {

uint32_t ReadProfileString(const char *section, const char *key, const char *defaultValue, char *out,
                           uint32_t size, const std::string &fileName) {
    if (!out || size == 0)
        return 0;
    return GetPrivateProfileStringA(section, key, defaultValue, out, size, fileName.c_str());
}

} // namespace orx::platform
