// A test client of the I/O server built on the codec: one connection, a
// request out and its reply's payload back, and raw bytes for requests no
// honest client sends.
#pragma once

#include "platform/sockets.h"
#include "wire/wire.h"

#include <orxio/orxio.h>

#include <string>
#include <vector>

namespace orx::test {

using namespace wire;

// One connection to the server: a request out, its reply's payload back.
class Client {
  public:
    explicit Client(int port) : socket_(platform::ConnectTcp("127.0.0.1", uint16_t(port))) {
        platform::SetReceiveTimeout(socket_, 60);
    }
    // Leaves as a client in the middle of a frame does: it sends no more,
    // and the server, reading the end of the stream, closes first.
    ~Client() {
        platform::ShutdownSending(socket_);
        uint8_t rest[256];
        while (platform::ReceiveSome(socket_, rest, sizeof rest) > 0) {
        }
        platform::CloseSocket(socket_);
    }
    bool Connected() const { return socket_ != platform::kNoSocket; }

    template <class Request> std::vector<uint8_t> Call(const Request &request) {
        FrameWriter out;
        EncodeRequest(request, out);
        return Exchange(out);
    }
    std::vector<uint8_t> Exchange(FrameWriter &out) {
        SendRaw(out.Finish());
        return Receive();
    }
    void SendRaw(const std::vector<uint8_t> &bytes) { platform::SendAll(socket_, bytes.data(), bytes.size()); }
    // The reply's payload; empty with closed() set when the server closed.
    std::vector<uint8_t> Receive() {
        uint8_t prefix[kLengthPrefix];
        std::vector<uint8_t> payload;
        closed_ = !platform::ReceiveAll(socket_, prefix, sizeof prefix);
        if (!closed_) {
            payload.resize(PayloadLength(prefix));
            closed_ = !platform::ReceiveAll(socket_, payload.data(), payload.size());
        }
        return payload;
    }
    bool closed() const { return closed_; }

    static int32_t Number(const std::vector<uint8_t> &payload, size_t index = 0) {
        FrameReader in(payload.data(), payload.size());
        in.Skip(index * 4);
        return in.Int32();
    }
    ORK_ENV AllocEnv() { return Number(Call(NumbersRequest{kAllocEnv, {}})); }
    ORK_HANDLE Open(ORK_ENV env, const std::string &path, int16_t flags = 0) {
        return Number(Call(OpenRequest{kOpen, env, path, "", flags, 0}));
    }

  private:
    platform::Socket socket_;
    bool closed_ = false;
};

} // namespace orx::test
