#include "session.h"

#include "remote_name.h"

#include "../core/errors.h"
#include "../platform/paths.h"

#include <cstdlib>
#include <cstring>

namespace orx::remote {

using namespace wire;

namespace {

constexpr int32_t kServerVersionQuery = 100; // any query: its answer tells whether 65 is known
constexpr int32_t kVersionQuery = 10;

// A reply of exactly the two bytes 00 03 is the server's word that it does
// not know the opcode.
bool AnsweredUnknown(Connection &c) {
    FrameReader in = c.Reply();
    return c.ReplyLength() == 2 && in.Int16() == kUnknownOpcodeReply;
}

// Sends a request of numbers and reads one int32; false on any failure.
bool AskNumber(Connection &c, uint8_t opcode, std::initializer_list<int32_t> numbers, int32_t &answer) {
    FrameWriter &out = c.Start(opcode);
    for (int32_t n : numbers)
        out.Int32(n);
    if (!c.Exchange())
        return false;
    try {
        FrameReader in = c.Reply();
        answer = in.Int32();
        return true;
    } catch (const MalformedFrame &) {
        return false;
    }
}

int32_t CacheLimitFromEnvironment() {
    if (auto text = platform::GetEnvironmentVariable("ORK_CACHE_ALL_FILE_RECS")) {
        char *end = nullptr;
        const long value = std::strtol(text->c_str(), &end, 10);
        if (end != text->c_str() && value >= 0 && value <= INT32_MAX)
            return static_cast<int32_t>(value);
    }
    return 100;
}

// The client's first eight modes, so that the server's environment starts
// with the caller's settings.
void CopyModes(Environment &env, Connection &c) ORX_REQUIRES(env.section) {
    for (int32_t mode = ORK_ENV_KEEP_LOCKS; mode <= ORK_ENV_TEXT_8; ++mode) {
        FrameWriter &out = c.Start(kSetEnvMode);
        out.Int32(c.serverEnvironment);
        out.Int32(mode);
        switch (mode) {
        case ORK_ENV_TEXT_6: out.String(env.text6); break;
        case ORK_ENV_TEXT_7: out.String(env.text7); break;
        case ORK_ENV_TEXT_8: out.String(env.text8); break;
        default: out.Int32(static_cast<int32_t>(ORGetEnvMode(env.number, mode)));
        }
        if (!c.Exchange())
            return;
    }
}

// Allocation, the version check and the modes. Returns 0, 43 or 44.
int32_t ShakeHands(Environment &env, Connection &c) ORX_REQUIRES(env.section) {
    int32_t serverEnv = 0;
    if (!AskNumber(c, kAllocEnv, {}, serverEnv) || AnsweredUnknown(c) || serverEnv == 0 || serverEnv == -1)
        return ORK_ERR_NETWORK;
    c.serverEnvironment = serverEnv;
    c.cacheLimit = CacheLimitFromEnvironment();
    int32_t ignored = 0;
    if (!AskNumber(c, kGetEnvMode, {0, kServerVersionQuery}, ignored) && c.ReplyLength() != 2)
        return ORK_ERR_NETWORK;
    if (AnsweredUnknown(c))
        return ORK_ERR_VERSION; // too old to know opcode 65
    // The version asked of our own environment on the server.
    int32_t serverVersion = 0;
    if (!AskNumber(c, kGetEnvMode, {serverEnv, kVersionQuery}, serverVersion))
        return ORK_ERR_NETWORK;
    if (VersionKey(serverVersion) != VersionKey(kLibraryVersion))
        return ORK_ERR_VERSION;
    env.serverVersion = serverVersion;
    CopyModes(env, c);
    return 0;
}

} // namespace

int32_t ConnectToServer(Environment &env, const char *description, size_t *pathStart) {
    ServerAddress address;
    if (!SplitServerAddress(description, address))
        return ORK_ERR_NETWORK;
    EnvSection section(env);
    *pathStart = address.pathStart;
    if (env.connection)
        return 0; // one connection per environment, whatever host the name gives
    std::unique_ptr<Connection> connection = Connection::Open(address.host, address.port);
    if (!connection)
        return ORK_ERR_NETWORK;
    env.serverPort = address.port;
    const size_t hostLength = std::min(address.host.size(), sizeof env.serverHost - 1);
    std::memcpy(env.serverHost, address.host.data(), hostLength);
    env.serverHost[hostLength] = '\0';
    const int32_t refused = ShakeHands(env, *connection);
    if (refused != 0) {
        if (connection->serverEnvironment != 0) {
            int32_t ignored = 0;
            AskNumber(*connection, kDeAllocEnv, {connection->serverEnvironment}, ignored);
        }
        return refused;
    }
    env.connection = connection.release();
    return 0;
}

void Disconnect(Environment &env) {
    EnvSection section(env);
    std::unique_ptr<Connection> connection(ConnectionOf(env));
    env.connection = nullptr;
    if (!connection)
        return;
    int32_t ignored = 0;
    AskNumber(*connection, kDeAllocEnv, {connection->serverEnvironment}, ignored);
}

// The section is left again before the raise when there is no connection:
// the analysis cannot follow that path.
HandleCall::HandleCall(Handle &h, uint8_t opcode) : h_(h) {
    EnterEnv(*h.env);
    connection_ = ConnectionOf(*h.env);
    if (!connection_) {
        LeaveEnv(*h.env);
        RaiseError(h, ORK_ERR_NETWORK);
    }
    out_ = &connection_->Start(opcode);
}

HandleCall::~HandleCall() { LeaveEnv(*h_.env); }

FrameReader &HandleCall::Send() {
    if (!connection_->Exchange())
        RaiseError(h_, ORK_ERR_NETWORK);
    in_ = connection_->Reply();
    return in_;
}

} // namespace orx::remote
