/*
 * TCP over BSD sockets, with a Socket holding the file descriptor. Clients use ConnectTcp; servers
 * use ListenTcp and then AcceptTcp. SendSome and ReceiveSome move bytes, and the shutdown and
 * close routines end a connection. Every descriptor is created close-on-exec, and calls
 * interrupted by a signal are retried.
 */
#include "../sockets.h"

#include <cerrno>
#include <cstring>
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace orx::platform {

bool StartSockets() { return true; }

Socket ConnectTcp(const std::string &host, uint16_t port) {
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    const std::string service = std::to_string(port);
    // Port 0 gives kNoSocket without a lookup. AF_UNSPEC lets the host resolve to IPv4 or IPv6.
    if (port == 0 || getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0)
        return kNoSocket;
    Socket result = kNoSocket;
    // Addresses are tried in getaddrinfo's order until one connects; each socket that fails is
    // closed.
    for (addrinfo *address = found; address && result == kNoSocket; address = address->ai_next) {
        const int fd = socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC, address->ai_protocol);
        if (fd < 0)
            continue;
        int status;
        do
            status = connect(fd, address->ai_addr, address->ai_addrlen);
        while (status != 0 && errno == EINTR);
        if (status == 0)
            result = fd;
        else
            close(fd);
    }
    freeaddrinfo(found);
    return result;
}

// IPv4 only: an empty host binds every interface, and any other host must be a dotted address.
// With port 0 the system picks the port, which bound gets back through getsockname.
Socket ListenTcp(uint16_t port, int backlog, uint16_t *bound, const std::string &host) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return kNoSocket;
    const int on = 1;
    // Lets a restarted server bind the port while old connections linger in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port);
    if (!host.empty() && inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
        close(fd);
        return kNoSocket;
    }
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(fd, backlog) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(fd);
        return kNoSocket;
    }
    if (bound)
        *bound = ntohs(address.sin_port);
    return fd;
}

Socket AcceptTcp(Socket listener) {
    int fd;
    do
        fd = accept4(static_cast<int>(listener), nullptr, nullptr, SOCK_CLOEXEC);
    while (fd < 0 && (errno == EINTR || errno == ECONNABORTED));
    return fd < 0 ? kNoSocket : fd;
}

int64_t SendSome(Socket socket, const void *bytes, size_t length) {
    ssize_t sent;
    do
        sent = send(static_cast<int>(socket), bytes, length, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent;
}

// 0 means the peer closed its side. -1 can also mean a timeout set by SetReceiveTimeout ran out.
int64_t ReceiveSome(Socket socket, void *bytes, size_t length) {
    ssize_t received;
    do
        received = recv(static_cast<int>(socket), bytes, length, 0);
    while (received < 0 && errno == EINTR);
    return received;
}

bool SetReceiveTimeout(Socket socket, int seconds) {
    timeval timeout{};
    timeout.tv_sec = seconds;
    return setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) == 0;
}

// Disables Nagle's delay so small writes go out at once, and enables keepalive probes.
bool SetInteractive(Socket socket) {
    const int on = 1;
    return setsockopt(static_cast<int>(socket), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0 &&
           setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) == 0;
}

void CloseSocket(Socket socket) {
    if (socket != kNoSocket)
        close(static_cast<int>(socket));
}

// Ends both directions, but the descriptor stays open until CloseSocket.
void ShutdownSocket(Socket socket) {
    if (socket != kNoSocket)
        shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void ShutdownSending(Socket socket) {
    if (socket != kNoSocket)
        shutdown(static_cast<int>(socket), SHUT_WR);
}

} // namespace orx::platform
