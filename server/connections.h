// Every connection the server is serving, so that a stop can end them all:
// each runs on a thread of its own, and CloseAll shuts their sockets down
// and waits until every one has released what its client left open.
#pragma once

#include "connection.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace orx::server {

class Connections {
  public:
    // Serves the socket on a new thread (the settings must outlive it);
    // closes it at once when a stop has begun.
    void Serve(platform::Socket socket, const ConnectionSettings &settings);
    // Ends every connection and waits for their threads to finish.
    void CloseAll();

  private:
    void Finished(platform::Socket socket);

    std::mutex mutex_;
    std::condition_variable finished_;
    std::set<platform::Socket> open_;
    bool closing_ = false;
    uint64_t served_ = 0;
};

} // namespace orx::server
