// Paths and the environment: the current directory, absolute and canonical
// names, environment variables, and the Win32 path rules.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orx::platform {

// The current directory, or an empty string when it cannot be had.
std::string CurrentDirectory();

// Joins a caller's file name to the current directory the way this platform
// does it. Returns an empty string when the name is to be used as given.
std::string MakeAbsolute(const std::string &name, const std::string &currentDirectory);

// Canonical form of an absolute name (the short form on Win32, realpath on
// POSIX). Returns its length, or 0 with an empty out when the name cannot be
// resolved or the result would not fit in size bytes (including the NUL).
size_t ResolvePath(const std::string &name, char *out, size_t size);

std::optional<std::string> GetEnvironmentVariable(const std::string &name);

// ---- Win32 path rules -----------------------------------------------------
// Plain string functions (no system calls), compiled on every build so the
// rules can be tested anywhere.

// Joins name to a Win32 current directory: rooted names take the drive or the
// "\\server\share" prefix, relative names the whole directory. Empty when the
// name already has a drive or is a UNC name, or the directory is shorter than
// three characters.
std::string JoinWin32Path(const std::string &currentDirectory, const std::string &name);

} // namespace orx::platform
