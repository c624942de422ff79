// One environment's TCP connection to an I/O server: builds a request,
// sends it whole, reads exactly one reply frame, and counts the traffic for
// the statistics line written when it closes. One request is in flight at a
// time; the owning environment's section serialises its users.
#pragma once

#include "message_buffer.h"
#include "monitor.h"

#include "../platform/sockets.h"
#include "../wire/wire.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orx::remote {

// No reply this large is ever sent: the server's largest is a whole file of
// 64 MiB. A longer length word is a lie, and the stream cannot be trusted
// after it.
constexpr uint32_t kLongestReply = 128u << 20;
// The first receive of a reply takes up to this much: the prefix and a
// small reply whole.
constexpr size_t kReplyHead = 512;

class Connection {
  public:
    // Connects to host and port with the send delay off and the receive
    // timeout set; null when the host cannot be reached.
    static std::unique_ptr<Connection> Open(const std::string &host, int32_t port);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Starts a request with its opcode; the fields follow.
    wire::FrameWriter &Start(uint8_t opcode);
    // Sends the request and reads the reply. False on any failure (an error,
    // a closed peer, the timeout, a reply longer than any server sends):
    // the connection is then broken and every later exchange fails at once,
    // since a stream left mid-frame cannot be read again.
    bool Exchange();
    // The reply just read.
    wire::FrameReader Reply() { return wire::FrameReader(buffer_.data(), replyLength_); }
    size_t ReplyLength() const { return replyLength_; }

    int32_t serverEnvironment = 0; // the server's number for our environment
    int32_t cacheLimit = 100;      // files of at most this many records are held whole

    // Traffic so far, length prefixes included in the byte counts.
    long requestsSent() const { return requestsSent_; }
    long repliesReceived() const { return repliesReceived_; }
    long bytesSent() const { return bytesSent_; }
    long bytesReceived() const { return bytesReceived_; }
    const MessageBuffer &buffer() const { return buffer_; }

  private:
    explicit Connection(platform::Socket socket) : socket_(socket) {}
    bool Receive();

    platform::Socket socket_;
    bool broken_ = false;
    wire::FrameWriter request_;
    MessageBuffer buffer_;
    size_t replyLength_ = 0;
    std::unique_ptr<Monitor> monitor_;
    long requestsSent_ = 0, repliesReceived_ = 0, bytesSent_ = 0, bytesReceived_ = 0;
};

} // namespace orx::remote
