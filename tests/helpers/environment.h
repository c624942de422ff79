// Setting and clearing environment variables in tests, on both builds.
#pragma once

#include <cstdlib>

namespace orx::test {

inline void SetVariable(const char *name, const char *value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline void ClearVariable(const char *name) {
#ifdef _WIN32
    _putenv_s(name, ""); // an empty value removes it
#else
    unsetenv(name);
#endif
}

} // namespace orx::test
