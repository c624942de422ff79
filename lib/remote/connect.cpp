#include "connect.h"

#include "../core/errors.h"

#include <cstring>

namespace orx {
namespace {

constexpr char kRemotePrefix[] = "[rmt:";
constexpr size_t kRemotePrefixLength = sizeof kRemotePrefix - 1;

// Only the prefix in lower case at the very start names a server; the path
// after "]" is the name on the server.
bool RouteRemoteName(Environment &env, const char *name, bool readWrite, Detection &result) {
    if (std::strncmp(name, kRemotePrefix, kRemotePrefixLength) != 0)
        return false;
    const char *description = name + kRemotePrefixLength;
    size_t pathStart = 0;
    int32_t error = ConnectToServer(env, description, &pathStart);
    if (error != 0)
        RaiseOpenError(error);
    result.resolvedName = std::string(description + pathStart).substr(0, kResolvedNameCapacity - 1);
    result.openedForWriting = readWrite;
    result.type = kTypeRemote;
    return true;
}

} // namespace

int32_t ConnectToServer(Environment &, const char *, size_t *) {
    // No transport is built into this library yet: every server is out of
    // reach.
    return kErrNetwork;
}

void RegisterRemoteDriver(DriverRegistry &registry) {
    // The type is known, but no open routine serves it until a transport is.
    registry.AddType(kTypeRemote, nullptr);
    registry.AddNameRoute(&RouteRemoteName);
    registry.SetServerConnector(&ConnectToServer);
}

} // namespace orx
