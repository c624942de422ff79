/*
 * Serve registers and numbers a socket under the mutex and gives it a detached thread, Finished
 * unregisters and closes it, and CloseAll sets closing_, shuts each open socket down and waits
 * until the set is empty.
 */
#include "connections.h"

#include <cstdio>
#include <thread>

namespace orx::server {

void Connections::Serve(platform::Socket socket, const ConnectionSettings &settings) {
    uint64_t number = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Once CloseAll has begun, a new socket never enters open_, so the wait can end.
        if (closing_) {
            platform::CloseSocket(socket);
            return;
        }
        open_.insert(socket);
        number = ++served_;
    }
    try {
        std::thread([this, socket, &settings, number] {
            ServeConnection(socket, settings, number);
            Finished(socket);
        }).detach();
    } catch (const std::system_error &) {
        std::fprintf(stderr, "orxiosvr: connection %llu refused: no thread for it\n", (unsigned long long)number);
        // With no thread, Finished still unregisters and closes the socket, so CloseAll does not
        // wait on it.
        Finished(socket);
    }
}

void Connections::Finished(platform::Socket socket) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Closed under the lock, so that CloseAll never shuts down a number
    // the system has given to a newer socket.
    open_.erase(socket);
    platform::CloseSocket(socket);
    finished_.notify_all();
}

void Connections::CloseAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    for (platform::Socket socket : open_)
        platform::ShutdownSocket(socket);
    finished_.wait(lock, [this] { return open_.empty(); });
}

} // namespace orx::server
