// Environment modes: settings of an environment, and facts about a handle.
#include "core.h"
#include "driver_registry.h"
#include "errors.h"

#include <orxio/orxio.h>

#include <cstdio>
#include <cstring>

using namespace orx;

namespace {

// Every refused mode or query returns this value, both from the helpers below and from the C entry
// points.
constexpr intptr_t kRefused = ORK_MODE_REFUSED;

bool IsFlag(intptr_t value) { return value == 0 || value == 1; }

// The atomic overload swaps in one step. The plain overload relies on the environment section that
// its callers hold.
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
    // Copies at most capacity - 1 bytes and always terminates the field. With capacity 8,
    // "ABCDEFGHIJ" is stored as "ABCDEFG".
    size_t length = strnlen(text, capacity - 1);
    std::memcpy(field, text, length);
    field[length] = '\0';
}

intptr_t SetMode(Environment &env, int32_t mode, intptr_t value) ORX_REQUIRES(env.section) {
    switch (mode) {
    case ORK_ENV_KEEP_LOCKS: {
        if (!IsFlag(value))
            return kRefused;
        // Accepted settings return their previous value; refused ones change nothing.
        return env.keepLocks.exchange(static_cast<int32_t>(value));
    }
    case ORK_ENV_FAST_READ:
        return IsFlag(value) ? Exchange(env.fastRead, value) : kRefused;
    case ORK_ENV_LOCK_BEHAVIOUR: {
        // Only the low three bits are checked, and the whole value is stored. For example, 9 (low
        // bits 1) is stored as 9, while 8 (low bits 0) is refused.
        intptr_t low = value & 7;
        return (low >= 1 && low <= 4) ? Exchange(env.lockBehaviour, value) : kRefused;
    }
    case ORK_ENV_READ_ONLY_FALLBACK:
        return IsFlag(value) ? Exchange(env.readOnlyFallback, value) : kRefused;
    case ORK_ENV_SIZE_LIMIT_MIB:
        // 0 through 2000 inclusive are accepted, so -1 and 2001 are refused.
        return (value >= 0 && value <= 2000) ? Exchange(env.sizeLimitMiB, value) : kRefused;
    case ORK_ENV_TEXT_6:
    case ORK_ENV_TEXT_7:
    case ORK_ENV_TEXT_8: {
        // A null text is refused. An accepted text mode returns 0, not the old text.
        if (value == 0)
            return kRefused;
        const char *text = reinterpret_cast<const char *>(value);
        if (mode == ORK_ENV_TEXT_6)
            CopyText(env.text6, sizeof env.text6, text);
        else if (mode == ORK_ENV_TEXT_7)
            CopyText(env.text7, sizeof env.text7, text);
        else
            CopyText(env.text8, sizeof env.text8, text);
        return 0;
    }
    case ORK_ENV_CATALOG: {
        // The catalog value is stored as given, without checks.
        intptr_t previous = env.catalog;
        env.catalog = value;
        return previous;
    }
    case ORK_ENV_SERVER_HOST:
        // A null value clears the host, after which ConnectStored refuses.
        if (value == 0)
            env.serverHost[0] = '\0';
        else
            CopyText(env.serverHost, sizeof env.serverHost, reinterpret_cast<const char *>(value));
        return 0;
    case ORK_ENV_SERVER_PORT:
        // The port is not range-checked here; ConnectStored refuses ports below 1.
        return Exchange(env.serverPort, value);
    default:
        return kRefused;
    }
}

// Query 14: connects the environment to its stored host and port.
intptr_t ConnectStored(Environment &env) ORX_REQUIRES(env.section) {
    // Connecting is refused until both a host and a positive port are stored.
    if (env.serverHost[0] == '\0' || env.serverPort < 1)
        return kRefused;
    // An existing connection gives 0 without a new connect.
    if (env.connection)
        return 0;
    char description[160];
    // Host and port are joined by ';' and ended by ']': host "db" and port 7000 give "db;7000]",
    // cut to 159 characters.
    std::snprintf(description, sizeof description, "%s;%d]", env.serverHost, static_cast<int>(env.serverPort));
    ServerConnector connect = Drivers().serverConnector();
    if (!connect)
        return -kErrNetwork;
    size_t pathStart = 0;
    // The connector's error number is negated, so success is 0 and error n comes back as -n, like
    // -kErrNetwork above.
    return -connect(env, description, &pathStart);
}

intptr_t EnvironmentQuery(Environment &env, int32_t query) ORX_REQUIRES(env.section) {
    switch (query) {
    case 0:
        return 0;
    case ORK_ENV_KEEP_LOCKS:
        return env.keepLocks.load();
    case ORK_ENV_FAST_READ:
        return env.fastRead;
    case ORK_ENV_LOCK_BEHAVIOUR:
        return env.lockBehaviour;
    case ORK_ENV_READ_ONLY_FALLBACK:
        return env.readOnlyFallback;
    case ORK_ENV_SIZE_LIMIT_MIB:
        return env.sizeLimitMiB;
    case ORK_ENV_TEXT_6:
        return reinterpret_cast<intptr_t>(env.text6);
    case ORK_ENV_TEXT_7:
        return reinterpret_cast<intptr_t>(env.text7);
    case ORK_ENV_TEXT_8:
        return reinterpret_cast<intptr_t>(env.text8);
    case ORK_ENV_CATALOG:
        return env.catalog;
    case ORK_ENV_VERSION:
        return ORK_LIBRARY_VERSION;
    case ORK_ENV_SERVER_VERSION: {
        // Any failure to connect, including a network error, is reported as refused here.
        intptr_t connected = ConnectStored(env);
        if (connected != 0)
            return kRefused;
        return env.serverVersion;
    }
    case ORK_ENV_SERVER_HOST:
        return reinterpret_cast<intptr_t>(env.serverHost);
    case ORK_ENV_SERVER_PORT:
        return env.serverPort;
    case ORK_ENV_CONNECT:
        return ConnectStored(env);
    default:
        return kRefused;
    }
}

intptr_t HandleQuery(Handle &h, int32_t query) {
    if (query == ORK_QUERY_STATE)
        return h.fcb->state | (h.callAskedLocks ? kStateCallAskedLocks : 0);
    if (query == ORK_QUERY_CALLER_SLOT)
        return reinterpret_cast<intptr_t>(&h.fcb->callerSlot);
    // Every remaining query is answered from this one call to the driver.
    const HandleFacts facts = h.driver->Facts(h);
    switch (query) {
    case ORK_QUERY_SEPARATOR:
        return facts.separator;
    case ORK_QUERY_READS_LOCK:
        return facts.readsLockHeader ? 1 : 0;
    case ORK_QUERY_KEY_AREA_LENGTH:
        return facts.keyAreaLength;
    case ORK_QUERY_CURRENT_KEY:
        return reinterpret_cast<intptr_t>(facts.currentKey);
    case ORK_QUERY_CURRENT_KEY_LENGTH:
        return facts.currentKeyLength;
    case ORK_QUERY_MAX_DATA_LENGTH:
        return facts.maxDataLength;
    case ORK_QUERY_RECORD_COUNT:
        return facts.recordCount;
    case ORK_QUERY_KEY_BUFFER_LENGTH:
        return facts.keyBufferLength;
    case ORK_QUERY_BUFFER_LENGTH:
        // The key and record buffer lengths are added after widening to intptr_t.
        return intptr_t(facts.keyBufferLength) + facts.recordBufferLength;
    default:
        return kRefused;
    }
}

} // namespace

extern "C" {

ORXIO_API intptr_t ORXIO_CALL ORSetEnvMode(int32_t envOrHandle, int32_t mode, intptr_t value) {
    // This mode takes a handle, not an environment, and stores value, cut to 32 bits, as its error
    // number for ORK_geterrno and ORK_strerr to report.
    if (mode == ORK_ENV_SET_ERROR) {
        Pinned<Handle> h = PinHandle(envOrHandle);
        if (!h)
            return kRefused;
        h->error = static_cast<int32_t>(value);
        return 0;
    }
    Pinned<Environment> env = PinEnvironment(envOrHandle);
    if (!env)
        return kRefused;
    // The section is held over both the setting and the hook call.
    EnvSection section(*env);
    const intptr_t result = SetMode(*env, mode, value);
    // The server's environment keeps the caller's settings (the first eight
    // modes; the others are this side's own).
    const ServerHooks &hooks = Drivers().serverHooks();
    // A change is forwarded only when it was accepted, only for modes from keep locks through text
    // 8, and only when connected with a hook registered.
    if (result != kRefused && mode >= ORK_ENV_KEEP_LOCKS && mode <= ORK_ENV_TEXT_8 && env->connection &&
        hooks.modeChanged)
        hooks.modeChanged(*env, mode, value);
    return result;
}

ORXIO_API intptr_t ORXIO_CALL ORGetEnvMode(int32_t envOrHandle, int32_t query) {
    // Queries below 0 are per-handle and queries from 0 up are per-environment; anything outside
    // the whole range is refused before any lookup.
    if (query < ORK_QUERY_STATE || query > ORK_ENV_CONNECT)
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

// Not an environment mode: every mode number is taken or refused by rule,
// and a server environment follows its client's modes, which this setting
// of local files has no business in.
ORXIO_API int32_t ORXIO_CALL ORK_DurableCommits(ORK_ENV number, int32_t on) {
    Pinned<Environment> env = PinEnvironment(number);
    if (!env || (on != 0 && on != 1))
        return ORK_MODE_REFUSED;
    return env->durableCommits.exchange(on);
}

} // extern "C"
