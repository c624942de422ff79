/*
 * Splits a view name into its view, company and user parts.
 */
#include "view_name.h"

namespace orx {

bool SplitViewName(const std::string &name, ViewName &out) {
    const size_t at = name.find('@');
    if (at == std::string::npos)
        return false;
    size_t viewEnd = at;
    if (viewEnd > 0 && name[viewEnd - 1] == '\\')
        --viewEnd;
    out.view = name.substr(0, viewEnd);
    const std::string rest = name.substr(at + 1);
    size_t split = rest.find('/');
    if (split == std::string::npos)
        split = rest.find('\\');
    out.company = rest.substr(0, split);
    out.user = split == std::string::npos ? std::string() : rest.substr(split + 1);
    return true;
}

} // namespace orx
