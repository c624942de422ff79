// One point read (position by key, then read the record) done locally
// through the library and remotely through orxiosvr over loopback, with 1, 8
// and 50 clients at once: reads per second, the time of one read, and the
// remote/local ratio. Each client has its own environment (remotely its own
// connection) and reads keys spread over the whole file.
//
//   orxio_remote_bench [--server PATH] [--records N] [--reads N]
#include "server_child.h"

#include "format1/face.h"
#include "platform/sockets.h"
#include "wire/wire.h"

#include <orxio/orxio.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace orx;
using orxbench::Server;
using orxbench::StartServer;
using Clock = std::chrono::steady_clock;

// Measures one point read, done locally through the library and remotely through a server child
// over loopback, for 1, 8 and 50 concurrent clients. main fills a format-1 file of 8-byte keys and
// 100-byte records, starts the server, and then for each client count calls Run twice. Each call
// passes a setup lambda that opens a per-client handle and returns a read function. Run times the
// threads and averages them, and each row prints both rates, both per-read times and their ratio.
// On the remote side, Connection frames each request with the wire codec and returns only the
// reply's leading 32-bit result. KeyOf turns n into "K" plus seven digits, eight characters that
// fill the file's 8-byte primary key.
std::string KeyOf(int n) {
    char key[16];
    std::snprintf(key, sizeof key, "K%07d", n);
    return key;
}

// One connection speaking the codec.
class Connection {
  public:
    // The socket is opened here and closed by the destructor, so main holds each Connection
    // through a shared_ptr and the socket is closed once.
    explicit Connection(uint16_t port) : socket_(platform::ConnectTcp("127.0.0.1", port)) {}
    ~Connection() { platform::CloseSocket(socket_); }
    // Sends one encoded request and waits for its whole reply: a length prefix, then that many
    // payload bytes. It returns the payload's first Int32, which is the call's result. It returns
    // -99 when sending or receiving fails or the payload is shorter than four bytes.
    template <class Request> int32_t Call(const Request &request) {
        wire::FrameWriter out;
        wire::EncodeRequest(request, out);
        const std::vector<uint8_t> &frame = out.Finish();
        uint8_t prefix[wire::kLengthPrefix];
        if (!platform::SendAll(socket_, frame.data(), frame.size()) ||
            !platform::ReceiveAll(socket_, prefix, sizeof prefix))
            return -99;
        // reply_ is kept between calls and only resized, so replies of the same length reuse its
        // storage.
        reply_.resize(wire::PayloadLength(prefix));
        if (!platform::ReceiveAll(socket_, reply_.data(), reply_.size()) || reply_.size() < 4)
            return -99;
        wire::FrameReader in(reply_.data(), reply_.size());
        return in.Int32();
    }

  private:
    platform::Socket socket_;
    std::vector<uint8_t> reply_;
};

// readsPerSecond counts all clients together over wall time. microsecondsPerRead is the mean of
// each client's own time per read. failed is set when any read of any client returned false.
struct Result {
    double readsPerSecond = 0, microsecondsPerRead = 0;
    bool failed = false;
};

// Runs `clients` threads of `reads` point reads each; read(client, n) does one.
template <class Setup> Result Run(int clients, int reads, Setup setup) {
    std::vector<std::thread> threads;
    std::vector<double> seconds(size_t(clients), 0);
    // These are char rather than bool so each thread writes its own element. A failed read marks
    // its client, but that client's loop keeps going.
    std::vector<char> failed(size_t(clients), 0);
    const Clock::time_point start = Clock::now();
    for (int c = 0; c < clients; ++c)
        threads.emplace_back([&, c] {
            // setup(c) opens the handle before begin, so opening counts toward the wall-clock
            // total from start but not toward the client's own seconds.
            auto read = setup(c);
            const Clock::time_point begin = Clock::now();
            for (int n = 0; n < reads; ++n)
                if (!read(n))
                    failed[size_t(c)] = 1;
            seconds[size_t(c)] = std::chrono::duration<double>(Clock::now() - begin).count();
        });
    for (std::thread &thread : threads)
        thread.join();
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    Result result;
    double perRead = 0;
    for (int c = 0; c < clients; ++c) {
        perRead += seconds[size_t(c)] / reads;
        result.failed = result.failed || failed[size_t(c)];
    }
    // Example: 8 clients of 2500 reads finishing in 0.5 s of wall time give 8 * 2500 / 0.5 = 40000
    // reads per second.
    result.readsPerSecond = double(clients) * reads / total;
    // Example: two clients taking 100 and 300 microseconds per read average to 200.
    result.microsecondsPerRead = perRead / clients * 1e6;
    return result;
}

} // namespace

int main(int argc, char **argv) {
    std::string program = "bin/orxiosvr";
    int records = 10000, reads = 20000;
    // Options come in name-value pairs. An unknown name is skipped along with its value, and a
    // lone trailing option is ignored. A non-numeric count reads as 0 and is raised to 1.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--server")
            program = argv[i + 1];
        else if (option == "--records")
            records = std::max(std::atoi(argv[i + 1]), 1);
        else if (option == "--reads")
            reads = std::max(std::atoi(argv[i + 1]), 1);
    }
    // mkdtemp rewrites the XXXXXX in place, so folder must be a writable array. Afterwards it
    // names the new directory that holds the data file and the server's settings.
    char folder[] = "/tmp/orxio_remote_bench_XXXXXX";
    if (!mkdtemp(folder))
        return 1;
    const std::string file = std::string(folder) + "/bench.dat";
    f1::FilePlan plan;
    plan.maxDataLength = 100;
    plan.primaryKeyLength = 8;
    plan.segments.push_back({0, 0xFF, 0, 8});
    // CreateFormat1File reports a problem as a non-empty string.
    if (!f1::CreateFormat1File(file, plan).empty())
        return 1;
    {
        const ORK_ENV env = ORK_AllocEnv();
        int32_t error = 0;
        const ORK_HANDLE h = ORK_OpenExt(env, file.c_str(), nullptr, 0, 0, &error);
        const std::string data(100, 'd');
        for (int n = 0; n < records; ++n)
            ORK_ExtWrite(h, data.data(), 100, KeyOf(n).c_str(), 8, 1, 0);
        ORK_DeAllocEnv(env);
    }
    const Server server = StartServer(program, std::string(folder) + "/settings.reg");
    // Port 0 means the server never printed its listening line.
    if (server.port == 0) {
        std::fprintf(stderr, "orxio_remote_bench: %s did not start (--server PATH)\n", program.c_str());
        return 1;
    }

    std::printf("point read (seek by key, read), %d records of 100 bytes, loopback\n", records);
    std::printf("%8s %14s %14s %12s %12s %8s\n", "clients", "local reads/s", "remote reads/s", "local us", "remote us",
                "ratio");
    bool failed = false;
    for (int clients : {1, 8, 50}) {
        // Reads are split among the clients with a floor of 100 each. For example, 20000 reads
        // over 50 clients gives 400 each, so rows stay comparable unless the floor applies.
        const int each = std::max(reads / clients, 100);
        const Result local = Run(clients, each, [&](int c) {
            const ORK_ENV env = ORK_AllocEnv();
            int32_t error = 0;
            const ORK_HANDLE h = ORK_OpenExt(env, file.c_str(), nullptr, 0, ORK_OPEN_READONLY, &error);
            return [h, c, records](int n) {
                // Keys step by 7919 per read from an offset of 104729 per client, modulo records,
                // which spreads clients over the whole file. The product is taken in 64 bits. With
                // 10000 records, client 1 starts at K0004729.
                const std::string key = KeyOf(int((int64_t(n) * 7919 + c * 104729) % records));
                char record[128];
                // A read counts as successful when the seek returns 0 and the read returns a
                // positive length.
                return ORK_seek(h, key.data(), 8, 1) == 0 && ORK_read(h, record, sizeof record, ORK_READ_SAME) > 0;
            };
        });
        const Result remote = Run(clients, each, [&](int c) {
            // Each client opens its own connection and allocates its own environment and handle on
            // the server. The env and handle values are the Int32 results of those calls.
            auto connection = std::make_shared<Connection>(server.port);
            const int32_t env = connection->Call(wire::NumbersRequest{wire::kAllocEnv, {}});
            const int32_t h = connection->Call(wire::OpenRequest{wire::kOpen, env, file, "", ORK_OPEN_READONLY, 0});
            // The returned read function holds the shared_ptr, so the connection lives through the
            // thread's reads and closes when that function is destroyed.
            return [connection, h, c, records](int n) {
                const std::string key = KeyOf(int((int64_t(n) * 7919 + c * 104729) % records));
                return connection->Call(wire::SeekRequest{wire::kSeek, h, 1, wire::Bytes(key.begin(), key.end())}) ==
                           0 &&
                       connection->Call(wire::ReadRequest{wire::kRead, h, 128, ORK_READ_SAME}) > 0;
            };
        });
        failed = failed || local.failed || remote.failed;
        // A ratio above 1 means a remote read takes longer on average than a local one.
        std::printf("%8d %14.0f %14.0f %12.2f %12.2f %8.1f\n", clients, local.readsPerSecond, remote.readsPerSecond,
                    local.microsecondsPerRead, remote.microsecondsPerRead,
                    remote.microsecondsPerRead / local.microsecondsPerRead);
    }
    // The server is stopped by its process id before the folder is removed. Any failed read makes
    // the exit status 1.
    kill(server.pid, SIGTERM);
    std::filesystem::remove_all(folder);
    if (failed)
        std::printf("some reads failed\n");
    return failed ? 1 : 0;
}
