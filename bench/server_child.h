// orxiosvr as a child of a benchmark: started on a free port with its
// settings in a store of its own, stopped by its process id.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace orxbench {

// The server's process id and port, or 0.
struct Server {
    int pid = 0;
    uint16_t port = 0;
};

// A port nothing listens on at the moment (the benchmarks run on POSIX only).
inline uint16_t FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    uint16_t port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (s >= 0)
        close(s);
    return port;
}

inline Server StartServer(const std::string &program, const std::string &registry) {
    const uint16_t port = FreePort();
    const std::string command = "ORX_REGISTRY_FILE='" + registry + "' sh -c 'echo $$; exec \"" + program +
                                "\" -P:" + std::to_string(port) + " 2>/dev/null'";
    FILE *said = popen(command.c_str(), "r");
    char line[128];
    Server server;
    if (said && std::fgets(line, sizeof line, said))
        server.pid = std::atoi(line);
    if (said && std::fgets(line, sizeof line, said) && std::strstr(line, "listening on port"))
        server.port = port;
    return server; // the pipe stays open while the server runs
}

} // namespace orxbench
