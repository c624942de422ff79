/*
 * Turns a caller's name into a driver type and an open descriptor. The registry's name routes are
 * asked first and may claim the name without any local file. Otherwise the name is canonicalised
 * and opened, and its first kMagicLength bytes are matched against the registered magics. The file
 * is then rewound for the driver. Each failure raises an open error, and the descriptor is closed
 * before a bad-type error is raised.
 */
#include "detect.h"

#include "driver_registry.h"
#include "errors.h"

namespace orx {
namespace {

// Not-found raises kErrNoFile at once. Access denied on a read-write open is retried read-only
// only when env.readOnlyFallback is 1, and *openedForWriting then records false. Every other
// failure raises kErrCantOpen.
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

    const DriverRegistry &drivers = Drivers();
    if (drivers.RouteName(env, name, readWrite, result))
        return result;

    result.resolvedName = CanonicalName(name);
    int fd = OpenOrRaise(env, result.resolvedName, readWrite, (openFlags & kOpenExclusive) != 0,
                         &result.openedForWriting);
    char magic[kMagicLength];
    // A short read counts as type 0, so a file shorter than the magic is rejected as a bad type
    // rather than matched on partial bytes.
    int32_t type = platform::ReadAt(fd, 0, magic, sizeof magic) == sizeof magic ? drivers.TypeOfMagic(magic) : 0;
    if (type == 0 || !platform::SeekTo(fd, 0)) {
        platform::CloseDataFile(fd);
        RaiseOpenError(kErrBadFileType);
    }
    result.fd = fd;
    result.type = type;
    return result;
}

} // namespace orx
