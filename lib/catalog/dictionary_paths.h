// Names in a dictionary, taken relative to the dictionary's directory.
#pragma once

#include <string>

namespace orx::catalog {

// The directory part of a dictionary's name: up to its last "/" or "\".
std::string DirectoryOf(const std::string &dictionary);

// Joins a name to a directory: empty for a missing name or one that begins
// with a single backslash; names that begin with two backslashes or "/", or
// whose second character is ":", unchanged; others appended with "/"
// between when the directory begins with "/", else with a backslash.
std::string JoinToDirectory(const std::string &directory, const std::string &name);

// A table's file specification as it is opened: a leading ".\" (or "./")
// dropped, then joined to the dictionary's directory unless it begins with a
// drive, two backslashes, "/" or one backslash (rooted on the current drive).
std::string ResolveTableFile(const std::string &directory, const std::string &given);

} // namespace orx::catalog
