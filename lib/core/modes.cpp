// Environment modes: settings of an environment, and facts about a handle.
#include "core.h"
#include "driver_registry.h"
#include "errors.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <cstring>

using namespace orx;

namespace {

constexpr intptr_t kRefused = ORK_MODE_REFUSED;

bool IsFlag(intptr_t value) { return value == 0 || value == 1; }

intptr_t Exchange(std::atomic<int32_t> &setting, intptr_t value) {
    return setting.exchange(static_cast<int32_t>(value));
}

intptr_t Exchange(int32_t &setting, intptr_t value) {
    intptr_t previous = setting;
    setting = static_cast<int32_t>(value);
    return previous;
}

// Copies a caller's text, cut to fit the field.
void CopyText(char *field, size_t capacity, const char *text) {
    size_t length = strnlen(text, capacity - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

intptr_t SetMode(Environment &env, int32_t mode, intptr_t value) {
    switch (mode) {
    case 1: {
        if (!IsFlag(value))
            return kRefused;
        return env.keepLocks.exchange(static_cast<int32_t>(value));
    }
    case 2:
        return IsFlag(value) ? Exchange(env.fastRead, value) : kRefused;
    case 3: {
        intptr_t low = value & 7;
        return (low >= 1 && low <= 4) ? Exchange(env.lockBehaviour, value) : kRefused;
    }
    case 4:
        return IsFlag(value) ? Exchange(env.readOnlyFallback, value) : kRefused;
    case 5:
        return (value >= 0 && value <= 2000) ? Exchange(env.sizeLimitMiB, value) : kRefused;
    case 6:
    case 7:
    case 8: {
        if (value == 0)
            return kRefused;
        const char *text = reinterpret_cast<const char *>(value);
        if (mode == 6)
            CopyText(env.text6, sizeof env.text6, text);
        else if (mode == 7)
            CopyText(env.text7, sizeof env.text7, text);
        else
            CopyText(env.text8, sizeof env.text8, text);
        return 0;
    }
    case 9: {
        intptr_t previous = env.catalog;
        env.catalog = value;
        return previous;
    }
    case 12:
        if (value == 0)
            env.serverHost[0] = '\0';
        else
            CopyText(env.serverHost, sizeof env.serverHost, reinterpret_cast<const char *>(value));
        return 0;
    case 13:
        return Exchange(env.serverPort, value);
    default:
        return kRefused;
    }
}

// Query 14: connects the environment to its stored host and port.
intptr_t ConnectStored(Environment &env) {
    if (env.serverHost[0] == '\0' || env.serverPort < 1)
        return kRefused;
    if (env.connection)
        return 0;
    char description[160];
    std::snprintf(description, sizeof description, "%s;%d]", env.serverHost, static_cast<int>(env.serverPort));
    ServerConnector connect = Drivers().serverConnector();
    if (!connect)
        return -kErrNetwork;
    size_t pathStart = 0;
    return -connect(env, description, &pathStart);
}

intptr_t EnvironmentQuery(Environment &env, int32_t query) {
    switch (query) {
    case 0:
        return 0;
    case 1:
        return env.keepLocks.load();
    case 2:
        return env.fastRead;
    case 3:
        return env.lockBehaviour;
    case 4:
        return env.readOnlyFallback;
    case 5:
        return env.sizeLimitMiB;
    case 6:
        return reinterpret_cast<intptr_t>(env.text6);
    case 7:
        return reinterpret_cast<intptr_t>(env.text7);
    case 8:
        return reinterpret_cast<intptr_t>(env.text8);
    case 9:
        return env.catalog;
    case 10:
        return ORK_LIBRARY_VERSION;
    case 11: {
        intptr_t connected = ConnectStored(env);
        if (connected != 0)
            return kRefused;
        return env.serverVersion;
    }
    case 12:
        return reinterpret_cast<intptr_t>(env.serverHost);
    case 13:
        return env.serverPort;
    case 14:
        return ConnectStored(env);
    default:
        return kRefused;
    }
}

intptr_t HandleQuery(Handle &h, int32_t query) {
    switch (query) {
    case -11:
        return h.fcb->state | (h.callAskedLocks ? kStateCallAskedLocks : 0);
    case -1:
        return reinterpret_cast<intptr_t>(&h.fcb->callerSlot);
    default:
        return h.driver->HandleFact(h, query);
    }
}

} // namespace

extern "C" {

ORXIO_API intptr_t ORXIO_CALL ORSetEnvMode(int32_t envOrHandle, int32_t mode, intptr_t value) {
    if (mode == -1) {
        Pinned<Handle> h = PinHandle(envOrHandle);
        if (!h)
            return kRefused;
        h->error = static_cast<int32_t>(value);
        return 0;
    }
    Pinned<Environment> env = PinEnvironment(envOrHandle);
    if (!env)
        return kRefused;
    EnvSection section(*env);
    return SetMode(*env, mode, value);
}

ORXIO_API intptr_t ORXIO_CALL ORGetEnvMode(int32_t envOrHandle, int32_t query) {
    if (query < -11 || query > 14)
        return kRefused;
    if (query < 0) {
        Pinned<Handle> h = PinHandle(envOrHandle);
        return h ? HandleQuery(*h, query) : kRefused;
    }
    Pinned<Environment> env = PinEnvironment(envOrHandle);
    if (!env)
        return kRefused;
    EnvSection section(*env);
    return EnvironmentQuery(*env, query);
}

} // extern "C"
