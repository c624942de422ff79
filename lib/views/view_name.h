// A view name: the view, "@", the company, "/" (or a backslash) and the user.
#pragma once

#include <string>

namespace orx {

struct ViewName {
    std::string view;
    std::string company;
    std::string user;
};

// Splits at the first "@" (a backslash right before it belongs to neither
// part); the user follows the first "/" after it, or when there is none the
// first backslash. False when the name holds no "@".
bool SplitViewName(const std::string &name, ViewName &out);

} // namespace orx
