// Winsock 1.1 calls only (the oldest Windows the system serves has no more).
#include "../sockets.h"

#include <winsock.h>

namespace orx::platform {

namespace {
// shutdown's "how": Winsock 1.1 names no constants for them.
constexpr int kStopSending = 1, kStopBoth = 2;
} // namespace

// WSAStartup runs only on the first call, guarded by static initialisation. Its result is kept, so
// a failure is not retried.
bool StartSockets() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(1, 1), &data) == 0;
    }();
    return started;
}

Socket ConnectTcp(const std::string &host, uint16_t port) {
    // Port 0 is refused because it cannot name a listening peer.
    if (port == 0 || !StartSockets())
        return kNoSocket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    // A dotted numeric address is tried first; INADDR_NONE means the text is not numeric, and the
    // name is then looked up.
    address.sin_addr.s_addr = inet_addr(host.c_str());
    if (address.sin_addr.s_addr == INADDR_NONE) {
        const hostent *entry = gethostbyname(host.c_str());
        if (!entry || entry->h_addrtype != AF_INET || !entry->h_addr_list[0])
            return kNoSocket;
        // Only the first IPv4 address of the lookup is tried.
        address.sin_addr = *reinterpret_cast<const in_addr *>(entry->h_addr_list[0]);
    }
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    // On failure the socket is closed here, so the caller is not left with a handle to close.
    if (connect(s, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    return static_cast<Socket>(s);
}

Socket ListenTcp(uint16_t port, int backlog, uint16_t *bound, const std::string &host) {
    if (!StartSockets())
        return kNoSocket;
    const SOCKET s = socket(AF_INET, SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return kNoSocket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // An empty host binds every interface. Otherwise the host must be a numeric address, since
    // names are not looked up here.
    address.sin_addr.s_addr = host.empty() ? htonl(INADDR_ANY) : inet_addr(host.c_str());
    address.sin_port = htons(port);
    if (!host.empty() && address.sin_addr.s_addr == INADDR_NONE) {
        closesocket(s);
        return kNoSocket;
    }
    // getsockname reads back the bound port, so a request for port 0 lets the system choose one
    // and reports it through bound.
    int length = sizeof address;
    if (bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(s, backlog) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    if (bound)
        *bound = ntohs(address.sin_port);
    return static_cast<Socket>(s);
}

Socket AcceptTcp(Socket listener) {
    const SOCKET s = accept(static_cast<SOCKET>(listener), nullptr, nullptr);
    return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s);
}

int64_t SendSome(Socket socket, const void *bytes, size_t length) {
    // send and recv take an int length, so longer requests are clamped to 0x7FFFFFFF and return a
    // short count.
    const int n = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
    const int sent = send(static_cast<SOCKET>(socket), static_cast<const char *>(bytes), n, 0);
    return sent == SOCKET_ERROR ? -1 : sent;
}

int64_t ReceiveSome(Socket socket, void *bytes, size_t length) {
    const int n = length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(length);
    const int received = recv(static_cast<SOCKET>(socket), static_cast<char *>(bytes), n, 0);
    // -1 on error; 0 from recv means the peer has closed its side.
    return received == SOCKET_ERROR ? -1 : received;
}

bool SetReceiveTimeout(Socket socket, int seconds) {
    // SO_RCVTIMEO takes a DWORD of milliseconds on Windows: 30 seconds becomes 30000.
    const DWORD milliseconds = static_cast<DWORD>(seconds) * 1000;
    return setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_RCVTIMEO,
                      reinterpret_cast<const char *>(&milliseconds), sizeof milliseconds) == 0;
}

// Turns off Nagle's delay and turns on keepalive. Both must succeed for true.
bool SetInteractive(Socket socket) {
    const BOOL on = TRUE;
    return setsockopt(static_cast<SOCKET>(socket), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char *>(&on),
                      sizeof on) == 0 &&
           setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char *>(&on),
                      sizeof on) == 0;
}

void CloseSocket(Socket socket) {
    if (socket != kNoSocket)
        closesocket(static_cast<SOCKET>(socket));
}

void ShutdownSocket(Socket socket) {
    if (socket != kNoSocket)
        shutdown(static_cast<SOCKET>(socket), kStopBoth);
}

// Half-closes the socket: the peer sees end of stream while this side can still receive.
void ShutdownSending(Socket socket) {
    if (socket != kNoSocket)
        shutdown(static_cast<SOCKET>(socket), kStopSending);
}

} // namespace orx::platform
