// The table the language runtime calls for directory searches, file modes
// and identifying the client: on the environment's server for remote names
// (and, once connected, for the searches), else on this machine.
#include "session.h"

#include "../core/driver_registry.h"

#include <orxio/orxio.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

namespace orx::remote {
namespace {

using namespace wire;

// The literal 5 in IsRemote and ConnectFor is this prefix's length without its NUL.
constexpr char kRemotePrefix[] = "[rmt:";
constexpr int32_t kRefused = -1;

bool IsRemote(const char *name) { return name && std::strncmp(name, kRemotePrefix, 5) == 0; }

// Copies at most ORK_CALLBACK_NAME_ROOM - 1 characters and always terminates the copy. A null
// buffer is skipped.
void PutName(char *buffer, const std::string &name) {
    if (!buffer)
        return;
    const size_t length = std::min(name.size(), size_t(ORK_CALLBACK_NAME_ROOM - 1));
    std::memcpy(buffer, name.data(), length);
    buffer[length] = '\0';
}

// ---- Local searches: the names of one folder that match a pattern with
// "*" and "?", without regard to case, in name order.

bool Matches(const char *pattern, const char *name) {
    // A "*" first tries to match nothing, then consumes one name character and tries again.
    // Against "ab.txt", "a*.TXT" succeeds once the star has taken "b", since case is ignored.
    if (*pattern == '\0')
        return *name == '\0';
    if (*pattern == '*')
        return Matches(pattern + 1, name) || (*name != '\0' && Matches(pattern, name + 1));
    if (*name == '\0')
        return false;
    const bool same = *pattern == '?' || std::tolower(static_cast<unsigned char>(*pattern)) ==
                                             std::tolower(static_cast<unsigned char>(*name));
    return same && Matches(pattern + 1, name + 1);
}

struct LocalSearches {
    std::mutex mutex;
    // Kept in descending order, so back() is the smallest remaining name and pop_back gives the
    // names out in ascending order.
    std::map<intptr_t, std::vector<std::string>> names; // the names not given out yet, last first
    // Search numbers start at 1 and are not reused.
    intptr_t next = 1;
};

LocalSearches &Searches() {
    static LocalSearches searches;
    return searches;
}

intptr_t StartLocal(const std::string &pattern, char *buffer) {
    const size_t cut = pattern.find_last_of("/\\\\");
    const std::string folder = cut == std::string::npos ? "." : pattern.substr(0, cut == 0 ? 1 : cut);
    const std::string wanted = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    std::vector<std::string> found;
    std::error_code error;
    // With the error_code form, a folder that cannot be opened yields no entries, which ends in a
    // refusal instead of an exception.
    for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (Matches(wanted.c_str(), name.c_str()))
            found.push_back(name);
    }
    // With no match, -1 is returned and no search is recorded.
    if (found.empty())
        return kRefused;
    // The sort is by byte value and so depends on case, unlike the matching. The first name goes
    // out at once and only the rest is stored.
    std::sort(found.rbegin(), found.rend());
    PutName(buffer, found.back());
    found.pop_back();
    LocalSearches &searches = Searches();
    std::lock_guard<std::mutex> lock(searches.mutex);
    const intptr_t number = searches.next++;
    searches.names[number] = std::move(found);
    return number;
}

int32_t NextLocal(intptr_t search, char *buffer) {
    LocalSearches &searches = Searches();
    std::lock_guard<std::mutex> lock(searches.mutex);
    auto it = searches.names.find(search);
    // An unknown or finished search gives 0. A finished search stays stored until CloseLocal
    // removes it.
    if (it == searches.names.end() || it->second.empty())
        return 0;
    PutName(buffer, it->second.back());
    it->second.pop_back();
    return 1;
}

int32_t CloseLocal(intptr_t search) {
    LocalSearches &searches = Searches();
    std::lock_guard<std::mutex> lock(searches.mutex);
    return searches.names.erase(search) ? 1 : 0;
}

// ---- On the server.

// Connects env for a remote name: the path after "]", or false.
bool ConnectFor(Environment &env, const char *name, std::string &path) {
    size_t pathStart = 0;
    // Skips the prefix. pathStart is counted from just after it, so the path begins at name + 5 +
    // pathStart.
    if (ConnectToServer(env, name + 5, &pathStart) != 0)
        return false;
    path = name + 5 + pathStart;
    return true;
}

// One request on env's connection; read reads the reply. fallback when
// there is no connection, the exchange fails or the reply cannot be read.
template <class Build, class Read>
int64_t OnServer(Environment &env, Opcode opcode, int64_t fallback, Build build, Read read) {
    // The section object lives across Start, Exchange and Reply, so the whole request and reply
    // runs inside it.
    EnvSection section(env);
    Connection *c = ConnectionOf(env);
    if (!c)
        return fallback;
    build(c->Start(opcode));
    if (!c->Exchange())
        return fallback;
    try {
        FrameReader in = c->Reply();
        return read(in);
    } catch (const MalformedFrame &) {
        return fallback;
    }
}

bool Connected(Environment &env) {
    EnvSection section(env);
    return ConnectionOf(env) != nullptr;
}

Pinned<Environment> EnvironmentOf(ORK_ENV number) { return PinEnvironment(number); }

intptr_t ORXIO_CALL FindFirst(ORK_ENV number, const char *pattern, char *buffer) {
    if (!pattern)
        return kRefused;
    // Local patterns never reach the server. A remote pattern that cannot connect returns 0, not
    // kRefused.
    if (!IsRemote(pattern))
        return StartLocal(pattern, buffer);
    Pinned<Environment> env = EnvironmentOf(number);
    std::string path;
    if (!env || !ConnectFor(*env, pattern, path))
        return 0;
    return static_cast<intptr_t>(OnServer(
        *env, kFindFirst, kRefused, [&](FrameWriter &out) { out.String(path); },
        [&](FrameReader &in) {
            const int32_t search = in.Int32();
            if (search != kRefused)
                PutName(buffer, in.String(ORK_CALLBACK_NAME_ROOM));
            return search;
        }));
}

int32_t ORXIO_CALL FindNext(ORK_ENV number, intptr_t search, char *buffer) {
    Pinned<Environment> env = EnvironmentOf(number);
    // With no environment or no connection, the search number is treated as a local one.
    if (!env || !Connected(*env))
        return NextLocal(search, buffer);
    return static_cast<int32_t>(OnServer(
        *env, kFindNext, 0, [&](FrameWriter &out) { out.Int32(static_cast<int32_t>(search)); },
        [&](FrameReader &in) {
            const int32_t found = in.Int32();
            if (found == 1)
                PutName(buffer, in.String(ORK_CALLBACK_NAME_ROOM));
            // Any reply other than 1 counts as no more names.
            return found == 1 ? 1 : 0;
        }));
}

int32_t ORXIO_CALL FindClose(ORK_ENV number, intptr_t search) {
    Pinned<Environment> env = EnvironmentOf(number);
    if (!env || !Connected(*env))
        return CloseLocal(search);
    return static_cast<int32_t>(OnServer(
        *env, kFindClose, 0, [&](FrameWriter &out) { out.Int32(static_cast<int32_t>(search)); },
        [](FrameReader &in) { return in.Int32(); }));
}

int32_t ORXIO_CALL FileMode(ORK_ENV number, const char *name) {
    if (!name)
        return 0;
    if (!IsRemote(name)) {
        std::error_code error;
        const auto status = std::filesystem::status(name, error);
        // A name that is missing or cannot be examined gives 0.
        if (error || !std::filesystem::exists(status))
            return 0;
        // The permission bits are combined with the POSIX type bits for a directory (0040000) or a
        // regular file (0100000); a non-directory counts as a regular file, so a 0644 file gives
        // 0100644.
        return static_cast<int32_t>(status.permissions()) |
               (std::filesystem::is_directory(status) ? 0040000 : 0100000);
    }
    Pinned<Environment> env = EnvironmentOf(number);
    std::string path;
    if (!env || !ConnectFor(*env, name, path))
        return kRefused;
    return static_cast<int32_t>(OnServer(
        *env, kFileMode, kRefused, [&](FrameWriter &out) { out.String(path); },
        [](FrameReader &in) { return in.Int32() == 0 ? int32_t(uint16_t(in.Int16())) : kRefused; }));
}

int32_t ORXIO_CALL Identify(ORK_ENV number, const char *const *texts) {
    Pinned<Environment> env = EnvironmentOf(number);
    if (!env)
        return kRefused;
    return static_cast<int32_t>(OnServer(
        *env, kIdentify, kRefused,
        [&](FrameWriter &out) {
            // Exactly six texts are always sent. A null array or entry sends an empty text, and
            // each text is cut at 1023 characters.
            for (int i = 0; i < 6; ++i)
                out.OptionalString(texts && texts[i] ? std::string(texts[i], strnlen(texts[i], 1023)) : "");
        },
        [](FrameReader &in) { return in.Int16(); }));
}

} // namespace
} // namespace orx::remote

// Exported by the header's declaration.
extern "C" {
// The order must follow the fields of ORK_CALLBACKS: find first, find next, find close, file mode,
// identify.
const ORK_CALLBACKS ork_callback = {&orx::remote::FindFirst, &orx::remote::FindNext,
                                              &orx::remote::FindClose, &orx::remote::FileMode,
                                              &orx::remote::Identify};
}
