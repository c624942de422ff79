// Joining names to a dictionary's directory.
#include "dictionary_paths.h"

namespace orx::catalog {
namespace {

// Two leading backslashes, a leading slash, or a drive letter such as C: make a name absolute.
bool StandsAsIs(const std::string &name) {
    return name.compare(0, 2, "\\\\") == 0 || name.compare(0, 1, "/") == 0 || (name.size() > 1 && name[1] == ':');
}

} // namespace

std::string DirectoryOf(const std::string &dictionary) {
    const size_t last = dictionary.find_last_of("/\\");
    return last == std::string::npos ? std::string() : dictionary.substr(0, last);
}

std::string JoinToDirectory(const std::string &directory, const std::string &name) {
    if (name.empty() || (name[0] == '\\' && (name.size() < 2 || name[1] != '\\')))
        return {};
    if (StandsAsIs(name) || directory.empty())
        return name;
    // The separator follows the directory's style: /data and t.dat give /data/t.dat, C:\db and
    // t.dat give C:\db\t.dat, with none added when the directory already ends in one.
    if (directory[0] == '/')
        return directory.back() == '/' ? directory + name : directory + "/" + name;
    return directory.back() == '\\' ? directory + name : directory + "\\" + name;
}

std::string ResolveTableFile(const std::string &directory, const std::string &given) {
    // A view's name names no file: it goes to the views runtime as written.
    if (given.find('@') != std::string::npos)
        return given;
    std::string name = given;
    if (name.compare(0, 2, ".\\") == 0 || name.compare(0, 2, "./") == 0)
        name.erase(0, 2);
    // A name left empty or starting with a backslash is returned as is, so JoinToDirectory never
    // sees a single-backslash name from here.
    if (name.empty() || name[0] == '\\')
        return name;
    return JoinToDirectory(directory, name);
}

} // namespace orx::catalog
