#include "connection.h"

#include "dispatch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace orx::server {

namespace {

using namespace wire;

enum class Received { Frame, Closed, TooLarge };

// Requests as they arrive, read in pieces as large as the socket has ready,
// so that a small request with its prefix costs one receive call. Bytes of a
// request that came along with the one before wait here for their turn.
class RequestReader {
  public:
    RequestReader(platform::Socket socket, uint32_t largest) : socket_(socket), largest_(largest) {}

    // Reads the next request, which then stays at payload() until the next call.
    Received Next() {
        start_ += frameLength_;
        frameLength_ = 0;
        if (!Hold(kLengthPrefix))
            return Received::Closed;
        const uint32_t length = PayloadLength(bytes_.data() + start_);
        if (length > largest_)
            return Received::TooLarge;
        if (!Hold(kLengthPrefix + size_t(length)))
            return Received::Closed;
        frameLength_ = kLengthPrefix + size_t(length);
        return Received::Frame;
    }
    const uint8_t *payload() const { return bytes_.data() + start_ + kLengthPrefix; }
    size_t length() const { return frameLength_ - kLengthPrefix; }

  private:
    static constexpr size_t kPiece = 4096;

    // Until `wanted` bytes from start_ are here: what is left moves to the
    // front, and the buffer grows for a large request.
    bool Hold(size_t wanted) {
        if (end_ - start_ >= wanted)
            return true;
        if (start_ > 0) {
            std::memmove(bytes_.data(), bytes_.data() + start_, end_ - start_);
            end_ -= start_;
            start_ = 0;
        }
        if (bytes_.size() < std::max(wanted, kPiece))
            bytes_.resize(std::max(wanted, kPiece));
        const int64_t got = platform::ReceiveAtLeast(socket_, bytes_.data() + end_, wanted - end_,
                                                     bytes_.size() - end_);
        if (got < 0)
            return false;
        end_ += size_t(got);
        return true;
    }

    platform::Socket socket_;
    uint32_t largest_;
    std::vector<uint8_t> bytes_;
    size_t start_ = 0, end_ = 0, frameLength_ = 0;
};

} // namespace

void ServeConnection(platform::Socket socket, const ConnectionSettings &settings, uint64_t number) {
    platform::SetInteractive(socket);
    platform::SetReceiveTimeout(socket, settings.receiveTimeoutSeconds);
    Session session(settings);
    bool open = false; // a fresh connection takes only 38 or 11 first
    RequestReader incoming(socket, settings.largestFrame);
    FrameWriter reply;
    uint64_t requests = 0;
    std::string ending = "closed by the client or silent too long";
    for (;;) {
        const Received received = incoming.Next();
        if (received == Received::TooLarge)
            ending = "a frame above " + std::to_string(settings.largestFrame) + " bytes";
        if (received != Received::Frame)
            break;
        ++requests;
        reply.Start();
        try {
            const uint8_t *payload = incoming.payload();
            const size_t length = incoming.length();
            FrameReader in(payload, length);
            auto opcode = static_cast<Opcode>(in.Byte());
            if (!open && opcode != kAllocEnv && opcode != kOpenConnection)
                opcode = kRefusedOnFreshConnection;
            else
                open = true;
            try {
                Dispatch(opcode, payload, length, in, reply, session);
            } catch (const FieldTooLong &) {
                ReplyFieldTooLong(opcode, payload, length, reply, session);
            }
            if (settings.logging)
                std::fprintf(stderr, "orxiosvr: connection %llu: opcode %d, %zu bytes in, %zu out\n",
                             (unsigned long long)number, int(opcode), length, reply.PayloadLength());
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
