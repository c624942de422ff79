/*
 * Confines names to root folders split from a ';'-separated setting and resolved once; a name
 * passes only when its resolved form, or its folder's if it does not exist yet, lies inside a
 * root. An empty setting turns checking off.
 */
#include "data_roots.h"

#include "platform/paths.h"

#include <cctype>

namespace orx::server {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The resolved form of an existing name, or an empty text.
std::string Resolved(const std::string &name) {
    // A relative name is made absolute against the current folder; if that fails, the name is
    // resolved as given.
    std::string absolute = platform::MakeAbsolute(name, platform::CurrentDirectory());
    if (absolute.empty())
        absolute = name;
    char out[4096];
    // An empty result means ResolvePath failed, and Inside treats it as outside every root.
    return platform::ResolvePath(absolute, out, sizeof out) ? std::string(out) : std::string();
}

bool SameText(const std::string &a, const std::string &b) {
#ifdef _WIN32
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
#else
    return a == b;
#endif
}

// Names the library would not take as local files: remote names and views.
bool NamesElsewhere(const std::string &name) {
    return name.rfind("[rmt:", 0) == 0 || name.find('@') != std::string::npos;
}

} // namespace

DataRoots::DataRoots(const std::string &setting) : active_(!setting.empty()) {
    size_t start = 0;
    // The `<=` reads the piece after the last ';'; an empty piece, as in "a;;b", is skipped.
    while (start <= setting.size()) {
        size_t end = setting.find(';', start);
        if (end == std::string::npos)
            end = setting.size();
        const std::string folder = setting.substr(start, end - start);
        const std::string resolved = folder.empty() ? std::string() : Resolved(folder);
        if (!resolved.empty())
            roots_.push_back(resolved);
        start = end + 1;
    }
}

bool DataRoots::Inside(const std::string &resolved) const {
    if (resolved.empty())
        return false;
    for (const std::string &root : roots_) {
        if (resolved.size() < root.size() || !SameText(resolved.substr(0, root.size()), root))
            continue;
        // The match must end at a separator: root /data allows /data and /data/x but not
        // /database, and a root ending in a separator matches anything under it.
        if (resolved.size() == root.size() || IsSeparator(resolved[root.size()]) || IsSeparator(root.back()))
            return true;
    }
    return false;
}

bool DataRoots::Allows(const std::string &name) const {
    if (!active_)
        return true;
    if (name.empty() || NamesElsewhere(name))
        return false;
    const std::string whole = Resolved(name);
    if (!whole.empty())
        return Inside(whole);
    // A name that does not exist yet: its folder must, and the last part
    // must be a plain name.
    size_t slash = name.size();
    while (slash > 0 && !IsSeparator(name[slash - 1]))
        --slash;
    const std::string last = name.substr(slash);
    // A name ending in a separator, ".", or ".." has no plain last part and is refused.
    if (last.empty() || last == "." || last == "..")
        return false;
    return Inside(Resolved(slash == 0 ? std::string(".") : name.substr(0, slash)));
}

bool DataRoots::AllowsPattern(const std::string &pattern) const {
    if (!active_)
        return true;
    size_t slash = pattern.size();
    while (slash > 0 && !IsSeparator(pattern[slash - 1]))
        --slash;
    const std::string folder = slash == 0 ? std::string(".") : pattern.substr(0, slash);
    // Wildcards may stand only in the last part, since the folder itself must resolve.
    if (folder.find_first_of("*?") != std::string::npos || NamesElsewhere(pattern))
        return false;
    return Inside(Resolved(folder));
}

} // namespace orx::server
