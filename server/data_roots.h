// The folders a server may serve files from ("DataRoots"). When the setting
// lists folders, opens, profile reads, directory searches and file status
// requests reach only names inside them, judged after the name is made
// absolute and resolved: "..", links and short names lead where they really
// lead. Without the setting every name is served, as clients expect.
#pragma once

#include <string>
#include <vector>

namespace orx::server {

class DataRoots {
  public:
    DataRoots() = default;
    // Folders separated by ";"; folders that do not resolve are left out
    // (so a setting of nothing but missing folders refuses every name).
    explicit DataRoots(const std::string &setting);

    bool Active() const { return active_; }
    // Whether the file name (which need not exist) lies inside a root.
    bool Allows(const std::string &name) const;
    // Whether the folder a search pattern looks in lies inside a root.
    bool AllowsPattern(const std::string &pattern) const;

  private:
    bool Inside(const std::string &resolved) const;

    bool active_ = false;
    std::vector<std::string> roots_; // resolved
};

} // namespace orx::server
