/*
 * Registers the remote driver with core. It adds the opener for remote handles and a name route
 * that claims "[rmt:" names, connecting to the server during detection. It also sets the server
 * connector, and one ServerHooks set that sends whole-environment and catalog calls to the remote
 * functions. Detection uses the route; core uses the hooks later, for calls that have no handle of
 * their own.
 */
#include "connect.h"

#include "catalog_calls.h"
#include "remote_handle.h"
#include "server_calls.h"
#include "session.h"

#include "../core/errors.h"

#include <cstring>

namespace orx {
namespace {

constexpr char kRemotePrefix[] = "[rmt:";
// The length leaves out the array's terminating zero, so only the five prefix characters are
// compared.
constexpr size_t kRemotePrefixLength = sizeof kRemotePrefix - 1;

// Only the prefix in lower case at the very start names a server; the path
// after "]" is the name on the server.
bool RouteRemoteName(Environment &env, const char *name, bool readWrite, Detection &result) {
    if (std::strncmp(name, kRemotePrefix, kRemotePrefixLength) != 0)
        return false;
    const char *description = name + kRemotePrefixLength;
    size_t pathStart = 0;
    // ConnectToServer sets pathStart to the offset, within the text after the prefix, where the
    // server's path begins. A nonzero error is raised as an open error, so after a prefix match
    // the route never returns false.
    int32_t error = remote::ConnectToServer(env, description, &pathStart);
    if (error != 0)
        RaiseOpenError(error);
    // The name on the server is cut to kResolvedNameCapacity - 1 characters, leaving room for a
    // terminator in the capacity core allows.
    result.resolvedName = std::string(description + pathStart).substr(0, kResolvedNameCapacity - 1);
    result.openedForWriting = readWrite;
    result.type = kTypeRemote;
    return true;
}

} // namespace

void RegisterRemoteDriver(DriverRegistry &registry) {
    registry.AddType(kTypeRemote, &remote::OpenRemote);
    registry.AddNameRoute(&RouteRemoteName);
    registry.SetServerConnector(&remote::ConnectToServer);
    // All hooks are filled in first and handed to the registry in one call.
    ServerHooks hooks;
    hooks.transaction = &remote::ForwardTransaction;
    hooks.modeChanged = &remote::ForwardMode;
    hooks.restriction = &remote::ForwardRestriction;
    hooks.readFirst = &remote::ForwardReadFirst;
    hooks.disconnect = &remote::Disconnect;
    hooks.getTables = &remote::ForwardGetTables;
    hooks.getColumns = &remote::ForwardGetColumns;
    hooks.fetchTable = &remote::ForwardFetchTable;
    hooks.fetchColumn = &remote::ForwardFetchColumn;
    hooks.describeFile = &remote::ForwardDescribeFile;
    hooks.describeIndex = &remote::ForwardDescribeIndex;
    registry.SetServerHooks(hooks);
}

} // namespace orx
