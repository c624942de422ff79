/*
 * Implements the connection. Open checks its arguments, connects, and sets up the socket, and it
 * opens a statistics monitor when ORX_STAT_FILE names one. Each request is then Start, fields
 * written to the returned writer, Exchange, and finally Reply to read the answer. Exchange counts
 * traffic that the destructor writes to the monitor as one line before the socket is closed.
 */
#include "connection.h"

#include "../platform/paths.h"

#include <cstring>

namespace orx::remote {

std::unique_ptr<Connection> Connection::Open(const std::string &host, int32_t port) {
    // An empty host or a port outside 1 to 65535 returns null before any socket work is done.
    if (host.empty() || port < 1 || port > 65535 || !platform::StartSockets())
        return nullptr;
    const platform::Socket socket = platform::ConnectTcp(host, static_cast<uint16_t>(port));
    if (socket == platform::kNoSocket)
        return nullptr;
    // The timeout is set in whole seconds, so kReceiveTimeoutMs / 1000 drops any part of a second.
    // The socket is closed here because no Connection owns it yet.
    if (!platform::SetInteractive(socket) || !platform::SetReceiveTimeout(socket, wire::kReceiveTimeoutMs / 1000)) {
        platform::CloseSocket(socket);
        return nullptr;
    }
    std::unique_ptr<Connection> connection(new Connection(socket));
    // A monitor that cannot be opened leaves monitor_ null, and the connection works without
    // statistics.
    if (auto path = platform::GetEnvironmentVariable("ORX_STAT_FILE"))
        connection->monitor_ = Monitor::Open(*path, true);
    return connection;
}

Connection::~Connection() {
    if (monitor_)
        monitor_->WriteLine(StatisticsLine(requestsSent_, repliesReceived_, bytesSent_, bytesReceived_));
    platform::CloseSocket(socket_);
}

wire::FrameWriter &Connection::Start(uint8_t opcode) {
    // Start restarts request_ each time, so a request that was started but never sent is dropped.
    request_.Start();
    request_.Byte(opcode);
    return request_;
}

bool Connection::Exchange() {
    // The reply length is cleared first, so after a failed exchange Reply reads an empty frame
    // rather than the previous reply.
    replyLength_ = 0;
    if (broken_)
        return false;
    const std::vector<uint8_t> &frame = request_.Finish();
    if (!platform::SendAll(socket_, frame.data(), frame.size())) {
        broken_ = true;
        return false;
    }
    ++requestsSent_;
    // The byte count includes the length prefix, because the whole finished frame is counted.
    bytesSent_ += static_cast<long>(frame.size());
    if (!Receive()) {
        broken_ = true;
        return false;
    }
    return true;
}

// The prefix is read together with whatever of the reply has arrived, so
// that a small reply costs one receive call. Nothing can follow the reply:
// one request is out at a time, and bytes beyond it are a server's lie.
bool Connection::Receive() {
    uint8_t head[kReplyHead];
    // At least the length prefix is read, and at most 512 bytes, so a small reply may arrive whole
    // in this one call.
    const int64_t got = platform::ReceiveAtLeast(socket_, head, wire::kLengthPrefix, sizeof head);
    if (got < 0)
        return false;
    const uint32_t length = wire::PayloadLength(head);
    // early is the part of the payload that came with the prefix. If it is greater than the
    // announced length, bytes follow the reply and the stream is refused.
    const size_t early = static_cast<size_t>(got) - wire::kLengthPrefix;
    if (length > kLongestReply || early > length || !buffer_.SizeFor(length))
        return false;
    ++repliesReceived_;
    // The counters are raised before the rest of the payload is read, so a reply that fails
    // partway is still counted.
    bytesReceived_ += static_cast<long>(length + wire::kLengthPrefix);
    if (early > 0)
        std::memcpy(buffer_.data(), head + wire::kLengthPrefix, early);
    if (length > early && !platform::ReceiveAll(socket_, buffer_.data() + early, length - early))
        return false;
    replyLength_ = length;
    return true;
}

} // namespace orx::remote
