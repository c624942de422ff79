// TCP sockets for the I/O server and its clients: BSD sockets on POSIX,
// Winsock on Win32, behind one small interface. Calls never raise; failures
// come back as kNoSocket or -1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orx::platform {

using Socket = intptr_t;
constexpr Socket kNoSocket = -1;

// Starts the socket library once per process (Winsock); true when usable.
bool StartSockets();

// Connects to host (a name or dotted address) and port; kNoSocket on failure.
Socket ConnectTcp(const std::string &host, uint16_t port);

// Listens on port of every local address (0: a free port, told in *bound),
// or of the one IPv4 address given in dotted form.
Socket ListenTcp(uint16_t port, int backlog, uint16_t *bound, const std::string &address = std::string());

// Waits for a connection on a listening socket; kNoSocket on failure.
Socket AcceptTcp(Socket listener);

// Moves up to length bytes, retrying interrupted calls. Returns the bytes
// moved (0 on a closed connection for Receive), or -1 on failure or timeout.
int64_t SendSome(Socket socket, const void *bytes, size_t length);
int64_t ReceiveSome(Socket socket, void *bytes, size_t length);

// Sends every byte, continuing after partial sends; false on failure.
bool SendAll(Socket socket, const void *bytes, size_t length);
// Receives exactly length bytes; false on failure, timeout or a closed peer.
bool ReceiveAll(Socket socket, void *bytes, size_t length);

// Receives at least `least` and at most `room` bytes, taking whatever the
// socket has ready in each call: the count, or -1 on failure, timeout or a
// closed peer. Reading a small message with its length prefix costs one call.
int64_t ReceiveAtLeast(Socket socket, void *bytes, size_t least, size_t room);

// A receive that waits longer than seconds fails (0: wait for ever).
bool SetReceiveTimeout(Socket socket, int seconds);

// Small frames go out at once (no Nagle delay) and dead peers are noticed.
bool SetInteractive(Socket socket);

void CloseSocket(Socket socket);

// Ends both directions of a socket that another thread may be waiting on:
// its accept or receive returns at once with a failure.
void ShutdownSocket(Socket socket);

// Ends the sending direction only: the peer reads the end of the stream
// and can still answer.
void ShutdownSending(Socket socket);

} // namespace orx::platform
