// Profile (INI) files read the way Win32's GetPrivateProfileStringA reads
// them: on Windows that very function, elsewhere the project's own reader
// with the same results, so that dictionaries behave alike on both builds.
#pragma once

#include <cstdint>
#include <string>

namespace orx::platform {

// Copies into out (size bytes) a value, or the list of keys of a section
// (key null), or the list of sections (section null), and returns the
// characters copied without the final NUL. Lists hold one NUL-terminated
// name after another and end with a second NUL; a list cut short by the
// buffer ends in a name cut short and two NULs, and returns size - 2. A value cut short returns
// size - 1. A key that is missing gives the default with its trailing spaces
// dropped. Section and key names compare without regard to case.
uint32_t ReadProfileString(const char *section, const char *key, const char *defaultValue, char *out,
                           uint32_t size, const std::string &fileName);

// The project's own reader over a profile file's bytes, with the results of
// ReadProfileString. The POSIX build reads files with it; it is compiled on
// every build so that both readers can be held to one table of cases.
uint32_t ReadProfileText(const char *section, const char *key, const char *defaultValue, char *out,
                         uint32_t size, const std::string &text);

} // namespace orx::platform
