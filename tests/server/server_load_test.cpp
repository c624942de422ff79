// The I/O server under load and under attack: many clients at once, each
// reply checked; and clients that drop, lie, send too much, send what no
// opcode means or name other clients' handles, while an honest client is
// served throughout. Afterwards the server holds the descriptors (and, over
// rounds of connections, the memory) it held before: what every client left
// open was released.
#include "helpers/server_process.h"
#include "helpers/temp_dir.h"
#include "helpers/wire_client.h"

#include "format1/face.h"

#include <orxio/orxio.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>

namespace orx::test {
namespace {

// Requests each load client makes (fewer under slow builds, through the
// environment).
int LoadRequests() {
    const char *text = std::getenv("ORXIO_SERVER_LOAD_REQUESTS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : 2000;
}

std::string KeyOf(const std::string &prefix, int n) {
    std::string digits = std::to_string(n);
    return prefix + std::string(8 - prefix.size() - digits.size(), '0') + digits;
}

Bytes BytesOf(const std::string &text) { return Bytes(text.begin(), text.end()); }

// The record a key holds in these tests.
std::string DataOf(const std::string &key) { return "data of " + key; }

class ServerUnderLoad : public ::testing::Test {
  protected:
    void SetUp() override {
        shared_ = MakeFile("shared.dat");
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{"-TIMEOUT:10"}, dir_.File("settings.reg"));
        ASSERT_TRUE(server_->Listening());
        baseline_ = OpenDescriptors();
        {
            Client filler(server_->port());
            const ORK_HANDLE h = filler.Open(filler.AllocEnv(), shared_);
            ASSERT_GT(h, 0);
            for (int n = 0; n < kSharedRecords; ++n)
                ASSERT_EQ(0, Write(filler, h, KeyOf("S", n)));
        }
        ExpectDescriptorsBackTo(baseline_);
    }

    // After a failure, how the server ended and what it said: a server that
    // died shows here rather than as closed connections alone.
    void TearDown() override {
        if (!HasFailure() || !server_)
            return;
        server_->Stop();
        std::printf("server exit code %d, error output:\n%s\n", server_->ExitCode(), server_->ErrorOutput().c_str());
    }

    std::string MakeFile(const std::string &name) {
        f1::FilePlan plan;
        plan.maxDataLength = 40;
        plan.primaryKeyLength = 8;
        plan.segments.push_back({0, 0xFF, 0, 8});
        const std::string path = dir_.File(name);
        EXPECT_EQ("", f1::CreateFormat1File(path, plan));
        return path;
    }

    static int32_t Write(Client &client, ORK_HANDLE h, const std::string &key) {
        return Client::Number(client.Call(WriteRequest{kWrite, h, BytesOf(DataOf(key)), BytesOf(key), 1, 0}));
    }

    // The record read by key, or what went wrong.
    static std::string ReadBack(Client &client, ORK_HANDLE h, const std::string &key) {
        const int32_t sought = Client::Number(client.Call(SeekRequest{kSeek, h, 1, BytesOf(key)}));
        if (sought != 0)
            return "seek " + std::to_string(sought);
        const auto reply = client.Call(ReadRequest{kRead, h, 64, ORK_READ_SAME});
        FrameReader in(reply.data(), reply.size());
        const int32_t length = in.Int32();
        if (length <= 0)
            return "read " + std::to_string(length);
        const uint8_t *bytes = nullptr;
        in.Counted(kAnyRoom, &bytes);
        return std::string(reinterpret_cast<const char *>(bytes), size_t(length));
    }

    // The server's open descriptors, or -1 where they cannot be counted.
    // Under wine the server's number is a Windows process id, which may
    // name an unrelated Linux process in /proc.
    int OpenDescriptors() const {
#ifdef _WIN32
        return -1;
#else
        const std::string folder = "/proc/" + std::to_string(server_->pid()) + "/fd";
        std::error_code failed;
        int count = 0;
        for (std::filesystem::directory_iterator it(folder, failed), end; !failed && it != end; it.increment(failed))
            ++count;
        return failed ? -1 : count;
#endif
    }

    // Waits until the server's descriptors are back to `start`: connection
    // threads finish a moment after their clients leave.
    void ExpectDescriptorsBackTo(int start) const {
        if (start < 0)
            return;
        int now = OpenDescriptors();
        for (int tries = 0; tries < 500 && now != start; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            now = OpenDescriptors();
        }
        EXPECT_EQ(start, now) << "descriptors the server kept after its clients left";
    }

    static constexpr int kSharedRecords = 100;
    TempDir dir_;
    std::string shared_;
    std::unique_ptr<ServerProcess> server_;
    int baseline_ = -1; // the server's descriptors with no client
};

// 50 clients at once, each writing its own file and the shared one and
// reading both back: every reply is what was written.
TEST_F(ServerUnderLoad, FiftyClientsGetEveryReplyRight) {
    constexpr int kClients = 50;
    std::vector<std::string> own;
    for (int c = 0; c < kClients; ++c)
        own.push_back(MakeFile("own" + std::to_string(c) + ".dat"));
    const int requests = LoadRequests();
    std::atomic<int> wrong{0};
    std::vector<std::string> firstFault(kClients);
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c)
        clients.emplace_back([&, c] {
            auto fault = [&](const std::string &what) {
                if (wrong++ < 20)
                    firstFault[size_t(c)] = what;
            };
            Client client(server_->port());
            const ORK_ENV env = client.AllocEnv();
            const ORK_HANDLE mine = client.Open(env, own[size_t(c)]);
            const ORK_HANDLE shared = client.Open(env, shared_);
            if (mine <= 0 || shared <= 0)
                return fault("open");
            const std::string prefix = "C" + std::to_string(c) + "_";
            int written = 0, sharedWritten = 0;
            for (int r = 0; r < requests && wrong < 20;) {
                switch (r % 4) {
                case 0: { // write a record of its own
                    const int32_t result = Write(client, mine, KeyOf(prefix, written));
                    if (result != 0)
                        fault("own write " + std::to_string(result));
                    ++written, ++r;
                    break;
                }
                case 1: { // read one of its own back (seek and read)
                    const std::string key = KeyOf(prefix, (r * 7) % written);
                    if (ReadBack(client, mine, key) != key + DataOf(key))
                        fault("own read of " + key);
                    r += 2;
                    break;
                }
                case 3: { // the shared file: read a record, or add one of its own
                    if (r % 8 == 3) {
                        const std::string key = KeyOf("S", (r + c) % kSharedRecords);
                        if (ReadBack(client, shared, key) != key + DataOf(key))
                            fault("shared read of " + key);
                        r += 2;
                    } else {
                        // Another connection may hold the header lock a moment.
                        const std::string key = KeyOf(prefix + "s", sharedWritten);
                        int32_t result = -1;
                        for (int tries = 0; tries < 1000 && result != 0; ++tries) {
                            result = Write(client, shared, key);
                            ++r;
                        }
                        if (result != 0)
                            fault("shared write " + std::to_string(result));
                        ++sharedWritten;
                    }
                    break;
                }
                default: ++r;
                }
            }
            // Its own shared records are all there.
            for (int n = 0; n < sharedWritten && wrong < 20; ++n) {
                const std::string key = KeyOf(prefix + "s", n);
                if (ReadBack(client, shared, key) != key + DataOf(key))
                    fault("shared record " + key + " lost");
            }
        });
    for (std::thread &client : clients)
        client.join();
    for (const std::string &fault : firstFault)
        EXPECT_EQ("", fault);
    EXPECT_EQ(0, wrong.load());
    ExpectDescriptorsBackTo(baseline_);
}

// Clients that drop mid-frame, lie about lengths, send frames above the
// limit, unknown opcodes and other clients' handles: the honest client is
// answered right between every batch, and nothing stays open afterwards.
TEST_F(ServerUnderLoad, HostileClientsLeaveTheHonestOneServed) {
    Client honest(server_->port());
    const ORK_ENV env = honest.AllocEnv();
    const ORK_HANDLE h = honest.Open(env, shared_);
    ASSERT_GT(h, 0);
    const std::string key = KeyOf("S", 5);

    auto frame = [](std::vector<uint8_t> payload, int64_t announced = -1) {
        const uint32_t length = announced < 0 ? uint32_t(payload.size()) : uint32_t(announced);
        std::vector<uint8_t> bytes = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8),
                                      uint8_t(length)};
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return bytes;
    };
    auto be32 = [](int32_t v) {
        return std::vector<uint8_t>{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    };
    auto join = [](std::vector<uint8_t> a, const std::vector<uint8_t> &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const std::vector<uint8_t> allocEnv = frame({kAllocEnv});

    // 1 000 connections dropped mid-frame, some holding an open file. A
    // dropper that is not served right says so instead of ending the test.
    std::vector<std::thread> droppers;
    std::vector<std::string> dropperFaults(4);
    for (int t = 0; t < 4; ++t)
        droppers.emplace_back([&, t] {
            for (int i = 0; i < 250; ++i) {
                Client dropper(server_->port());
                try {
                    if (i % 10 == t) {
                        const ORK_ENV own = dropper.AllocEnv();
                        if (own <= 0 || dropper.Open(own, shared_) <= 0)
                            throw std::runtime_error("environment " + std::to_string(own) + " or open refused");
                    }
                } catch (const std::exception &failed) {
                    dropperFaults[size_t(t)] = "connection " + std::to_string(i) + ": " + failed.what() +
                                               (dropper.closed() ? " (closed by the server)" : "");
                    return;
                }
                std::vector<uint8_t> cut = join(frame({kSeek}, 40), be32(h));
                cut.resize(cut.size() - size_t(i % 6));
                dropper.SendRaw(cut);
            }
        });
    // The honest client is served while they come and go.
    std::atomic<bool> dropping{true};
    std::thread joiner([&] {
        for (std::thread &dropper : droppers)
            dropper.join();
        dropping = false;
    });
    do {
        EXPECT_EQ(key + DataOf(key), ReadBack(honest, h, key));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (dropping);
    joiner.join();
    for (const std::string &fault : dropperFaults)
        EXPECT_EQ("", fault);

    // Requests that no honest client sends: each gets its answer or ends
    // only its own connection.
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> reply; // empty: the server closes the connection
    } lies[] = {
        {"a length past the frame", frame(join({kWrite}, join(be32(h), be32(1000)))), {}},
        {"a negative count", frame(join({kWrite}, join(be32(h), be32(-5)))), {}},
        {"a length word that disagrees", frame(join({kWrite}, join(be32(h), join(be32(2), join(be32(3), {1, 2, 3}))))),
         {}},
        {"a frame above the limit", frame({kAllocEnv}, 0x01000001), {}},
        {"a frame of the largest length", frame({}, 0xFFFFFFFF), {}},
        {"an empty frame", frame({}), {}},
        {"opcode 0", frame({0}), {0, 3}},
        {"opcode 255", frame({255, 1, 2, 3}), {0, 3}},
        {"opcode 99", frame({99}), {0, 3}},
        {"a key too long for its handler", frame(join({kKeyAdjust}, join(be32(h), join({0x01, 0x01}, join(be32(257), join(std::vector<uint8_t>(257, 'k'), {0, 0})))))),
         {0xff, 0xff, 0xff, 0xff}},
        {"the honest client's handle, read", frame(join({kRead}, join(be32(h), {0, 100, 0, 2}))),
         {0xff, 0xff, 0xff, 0xff}},
        {"the honest client's handle, close", frame(join({kClose}, be32(h))), {0xff, 0xff, 0xff, 0xff}},
        {"the honest client's environment, begin", frame(join({kBeginTX}, be32(env))), {0xff, 0xff, 0xff, 0xff}},
        {"the honest client's environment, release", frame(join({kDeAllocEnv}, be32(env))), {0, 0, 0, 0}},
    };
    for (int round = 0; round < 20; ++round)
        for (const auto &lie : lies) {
            SCOPED_TRACE(lie.what);
            Client liar(server_->port());
            ASSERT_GT(liar.AllocEnv(), 0);
            liar.SendRaw(lie.bytes);
            const std::vector<uint8_t> reply = liar.Receive();
            if (lie.reply.empty())
                EXPECT_TRUE(liar.closed());
            else
                EXPECT_EQ(lie.reply, reply);
        }
    EXPECT_EQ(key + DataOf(key), ReadBack(honest, h, key));
    EXPECT_EQ(0, Client::Number(honest.Call(NumbersRequest{kClose, {h, 0}})));
    ExpectDescriptorsBackTo(baseline_ < 0 ? -1 : baseline_ + 1); // the honest client's connection
}

// The server's resident memory in KiB, or -1 where it cannot be read (no
// /proc, or a server under wine, whose Windows process id may name an
// unrelated Linux process).
long ResidentKiB(int pid) {
#ifdef _WIN32
    (void)pid;
    return -1;
#else
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0)
            return std::atol(line.c_str() + 6);
    return -1;
#endif
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryIsMeasurable = false; // freed memory waits in quarantine
#elif defined(__has_feature)
constexpr bool kMemoryIsMeasurable = !__has_feature(address_sanitizer) && !__has_feature(thread_sanitizer);
#else
constexpr bool kMemoryIsMeasurable = true;
#endif

// Rounds of a thousand connections, each leaving an environment, an open
// file and (every other one) a transaction for the server to release: once
// the first round has warmed the allocator and the thread stacks, the
// server's memory stays where it was. A leak of a few hundred bytes a
// connection would add a mebibyte over the rounds.
TEST_F(ServerUnderLoad, ConnectionsLeaveNoMemoryBehind) {
    if (!kMemoryIsMeasurable || ResidentKiB(server_->pid()) < 0)
        GTEST_SKIP() << "the server's resident memory cannot be measured in this build";
    long warmed = -1;
    for (int round = 0; round < 5; ++round) {
        std::vector<std::thread> workers;
        for (int t = 0; t < 4; ++t)
            workers.emplace_back([&] {
                for (int i = 0; i < 250; ++i) {
                    Client client(server_->port());
                    const ORK_ENV env = client.AllocEnv();
                    const ORK_HANDLE h = client.Open(env, shared_);
                    const std::string key = KeyOf("S", i % kSharedRecords);
                    EXPECT_EQ(key + DataOf(key), ReadBack(client, h, key));
                    if (i % 2)
                        client.Call(NumbersRequest{kBeginTX, {env, 0}});
                }
            });
        for (std::thread &worker : workers)
            worker.join();
        ExpectDescriptorsBackTo(baseline_);
        if (round == 0)
            warmed = ResidentKiB(server_->pid());
    }
    EXPECT_LT(ResidentKiB(server_->pid()) - warmed, 1024) << "KiB the server kept after four more rounds";
}

} // namespace
} // namespace orx::test
