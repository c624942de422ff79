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

void ServeConnection(platform::Socket socket, const ConnectionSettings &settings, uint64_t number) {
    platform::SetInteractive(socket);
    platform::SetReceiveTimeout(socket, settings.receiveTimeoutSeconds);
    Session session(settings);
    bool open = false; // a fresh connection takes only 38 or 11 first
    std::vector<uint8_t> payload;
    FrameWriter reply;
    uint64_t requests = 0;
    std::string ending = "closed by the client or silent too long";
    for (;;) {
        const Received received = ReceiveFrame(socket, settings.largestFrame, &payload);
        if (received == Received::TooLarge)
            ending = "a frame above " + std::to_string(settings.largestFrame) + " bytes";
        if (received != Received::Frame)
            break;
        ++requests;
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
            if (settings.logging)
                std::fprintf(stderr, "orxiosvr: connection %llu: opcode %d, %zu bytes in, %zu out\n",
                             (unsigned long long)number, int(opcode), payload.size(), reply.PayloadLength());
        } catch (const MalformedFrame &lie) {
            ending = lie.what();
            break;
        } catch (const std::bad_alloc &) {
            ending = "out of memory";
            break;
        }
        const std::vector<uint8_t> &frame = reply.Finish();
        if (!platform::SendAll(socket, frame.data(), frame.size())) {
            ending = "the reply could not be sent";
            break;
        }
    }
    // The session's objects are released as it goes out of scope.
    std::fprintf(stderr, "orxiosvr: connection %llu ended after %llu requests: %s\n", (unsigned long long)number,
                 (unsigned long long)requests, ending.c_str());
}

} // namespace orx::server
