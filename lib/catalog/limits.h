// The most characters of names the catalog's lists hold: the buffers the
// names were read into in the dictionaries' own tools.
#pragma once

#include <cstddef>
#include <cstring>

namespace orx::catalog {

constexpr size_t kTableListLimit = 65504;
constexpr size_t kColumnListLimit = 4096;

// Counts the names of a list, each with its NUL, with room left for the
// list's final NUL; Take is false for the first name that does not fit.
class ListLimit {
  public:
    explicit ListLimit(size_t limit) : left_(limit - 1) {}
    bool Take(const char *name) {
        const size_t need = std::strlen(name) + 1;
        if (need > left_)
            return false;
        left_ -= need;
        return true;
    }

  private:
    size_t left_;
};

} // namespace orx::catalog
