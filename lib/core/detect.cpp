#include "detect.h"

#include "../remote/connect.h"
#include "errors.h"

#include <cstring>

namespace orx {
namespace {

struct Magic {
    const char *text;
    int32_t type;
};

// Compared in this order.
const Magic kMagics[] = {
    {"[Orxind]", kTypeIndexed}, {"[Orxkey]", kTypeFormat1}, {"[Orxky2]", kTypeFormat2},
    {"[Lemind]", kTypeIndexed}, {"[Divudi]", kTypeFormat1},
};

int OpenOrRaise(Environment &env, const std::string &path, bool readWrite, bool exclusive, bool *openedForWriting) {
    platform::OpenFailure why;
    int fd = platform::OpenDataFile(path, readWrite, exclusive, &why);
    *openedForWriting = readWrite;
    if (fd >= 0)
        return fd;
    if (why == platform::OpenFailure::NotFound)
        RaiseOpenError(kErrNoFile);
    if (why == platform::OpenFailure::AccessDenied && env.readOnlyFallback == 1 && readWrite) {
        fd = platform::OpenDataFile(path, false, exclusive, &why);
        *openedForWriting = false;
        if (fd >= 0)
            return fd;
    }
    RaiseOpenError(kErrCantOpen);
}

int32_t TypeOfMagic(const char magic[8]) {
    for (const Magic &m : kMagics)
        if (std::memcmp(magic, m.text, 8) == 0)
            return m.type;
    return 0;
}

} // namespace

std::string CanonicalName(const std::string &name) {
    std::string absolute = platform::MakeAbsolute(name, platform::CurrentDirectory());
    if (absolute.empty())
        return name;
    char resolved[kResolvedNameCapacity];
    return platform::ResolvePath(absolute, resolved, sizeof resolved) ? std::string(resolved) : name;
}

Detection DetectFileType(Environment &env, const char *name, int32_t openFlags) {
    Detection result;
    bool readWrite = !(openFlags & kOpenReadOnly);

    if (std::strncmp(name, "[rmt:", 5) == 0) {
        size_t pathStart = 0;
        int32_t error = ConnectToServer(env, name + 5, &pathStart);
        if (error != 0)
            RaiseOpenError(error);
        result.resolvedName = std::string(name + 5 + pathStart).substr(0, kResolvedNameCapacity - 1);
        result.openedForWriting = readWrite;
        result.type = kTypeRemote;
        return result;
    }

    result.resolvedName = CanonicalName(name);
    if (std::strchr(name, '@')) {
        result.type = kTypeView;
        return result;
    }

    int fd = OpenOrRaise(env, result.resolvedName, readWrite, (openFlags & kOpenExclusive) != 0,
                         &result.openedForWriting);
    char magic[8];
    int32_t type = platform::ReadAt(fd, 0, magic, sizeof magic) == sizeof magic ? TypeOfMagic(magic) : 0;
    if (type == 0 || !platform::SeekTo(fd, 0)) {
        platform::CloseDataFile(fd);
        RaiseOpenError(kErrBadFileType);
    }
    result.fd = fd;
    result.type = type;
    return result;
}

} // namespace orx
