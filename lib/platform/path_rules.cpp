/*
 * Joins a name to a Win32 current directory by string rules alone.
 */
#include "platform.h"

namespace orx::platform {

std::string JoinWin32Path(const std::string &cwd, const std::string &name) {
    if (cwd.size() < 3)
        return {};
    if (name.size() >= 2 && name[1] == ':')
        return {};
    if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\')
        return {};
    auto withSeparator = [](std::string dir) {
        if (dir.back() != '\\')
            dir += '\\';
        return dir;
    };
    if (!name.empty() && name[0] == '\\') {
        // For rooted names, "C:\work" with "\data\a" gives "C:\data\a", and "\\srv\share\dir" with
        // it gives "\\srv\share\data\a".
        if (cwd[1] == ':')
            return cwd.substr(0, 2) + name;
        // A network directory "\\server\share\...": keep "\\server\share".
        size_t afterServer = cwd.find('\\', 2);
        size_t afterShare = afterServer == std::string::npos ? afterServer : cwd.find('\\', afterServer + 1);
        if (afterShare == std::string::npos)
            return withSeparator(cwd) + name;
        return cwd.substr(0, afterShare) + name;
    }
    // For a relative name, "C:\work" with "a.dat" gives "C:\work\a.dat".
    return withSeparator(cwd) + name;
}

} // namespace orx::platform
