#include "connection.h"

#include "dispatch.h"

#include <cstdio>
#include <new>
#include <vector>

namespace orx::server {

namespace {

using namespace wire;

enum class Received { Frame, Closed, TooLarge };

Received ReceiveFrame(platform::Socket socket, uint32_t largest, std::vector<uint8_t> *payload) {
    uint8_t prefix[kLengthPrefix];
    if (!platform::ReceiveAll(socket, prefix, sizeof prefix))
        return Received::Closed;
    const uint32_t length = PayloadLength(prefix);
    if (length > largest)
        return Received::TooLarge;
    payload->resize(length);
    return platform::ReceiveAll(socket, payload->data(), length) ? Received::Frame : Received::Closed;
}

} // namespace

void ServeConnection(platform::Socket socket, const ConnectionSettings &settings) {
    platform::SetInteractive(socket);
    platform::SetReceiveTimeout(socket, settings.receiveTimeoutSeconds);
    Session session;
    session.grants = settings.grants;
    bool open = false; // a fresh connection takes only 38 or 11 first
    std::vector<uint8_t> payload;
    FrameWriter reply;
    for (;;) {
        const Received received = ReceiveFrame(socket, settings.largestFrame, &payload);
        if (received == Received::TooLarge)
            std::fprintf(stderr, "orxiosvr: connection closed: a frame above %u bytes\n", settings.largestFrame);
        if (received != Received::Frame)
            break;
        reply.Start();
        try {
            FrameReader in(payload.data(), payload.size());
            auto opcode = static_cast<Opcode>(in.Byte());
            if (!open && opcode != kAllocEnv && opcode != kOpenConnection)
                opcode = kRefusedOnFreshConnection;
            else
                open = true;
            try {
                Dispatch(opcode, payload.data(), payload.size(), in, reply, session);
            } catch (const FieldTooLong &) {
                ReplyFieldTooLong(opcode, payload.data(), payload.size(), reply, session);
            }
        } catch (const MalformedFrame &lie) {
            std::fprintf(stderr, "orxiosvr: connection closed: %s\n", lie.what());
            break;
        } catch (const std::bad_alloc &) {
            std::fprintf(stderr, "orxiosvr: connection closed: out of memory\n");
            break;
        }
        const std::vector<uint8_t> &frame = reply.Finish();
        if (!platform::SendAll(socket, frame.data(), frame.size()))
            break;
    }
    platform::CloseSocket(socket);
    // The session's objects are released as it goes out of scope.
}

} // namespace orx::server
