// Directory searches a client runs on the server (find first, next, close):
// the names in one folder that match a pattern with "*" and "?", compared
// without regard to case as the server's original home compares them.
// Search numbers are issued per process and bound to the connection that
// started the search, like handles; a connection's searches end with it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orx::server {

// Whether name matches pattern ("*": any run of characters, "?": any one).
bool MatchesPattern(const std::string &pattern, const std::string &name);

// The names in the folder of `pattern` (the part before its last "/" or
// "\", else the current folder) that match the part after it, in name
// order; nothing when the folder cannot be read.
std::vector<std::string> FindNames(const std::string &pattern);

class DirectorySearches {
  public:
    // Searches one connection may keep running at once; more are refused.
    static constexpr size_t kMostSearches = 64;

    // A new search's number and first name, or nothing when no name matches
    // or the connection has too many searches running.
    std::optional<int32_t> Start(const std::string &pattern, std::string *first);
    // The next name of the search, false at its end or for another's number.
    bool Next(int32_t number, std::string *name);
    // Ends the search; false for a number this connection does not own.
    bool End(int32_t number);

  private:
    struct Search {
        std::vector<std::string> names;
        size_t next = 0;
    };
    std::map<int32_t, Search> searches_;
};

} // namespace orx::server
