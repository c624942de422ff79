// The client against a server that lies: a scripted listener on a free port
// that shakes hands properly and then answers one opcode with a bad reply.
// Every bad reply fails the call with an error number, writes nothing past a
// buffer (the sanitizer build watches), and the traffic counts of the
// statistics line match what the listener saw, prefixes included.
#include "helpers/environment.h"
#include "helpers/temp_dir.h"

#include "platform/sockets.h"
#include "remote/message_buffer.h"
#include "wire/wire.h"

#include <orxio/orxio.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <thread>

namespace orx::test {
namespace {

using namespace wire;
using Payload = std::vector<uint8_t>;

// Numbers writes each number with FrameWriter::Int32 and drops the length prefix Finish adds,
// leaving payload bytes only; Serve adds a fresh prefix when it sends the reply.
Payload Numbers(std::initializer_list<int32_t> numbers) {
    FrameWriter out;
    for (int32_t n : numbers)
        out.Int32(n);
    const auto &frame = out.Finish();
    return Payload(frame.begin() + kLengthPrefix, frame.end());
}

// a is taken by value so the caller's payload stays untouched while b is appended to the copy.
Payload Concat(Payload a, const Payload &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// What a lying server sends instead of a frame: bytes as they stand, then
// the connection closed.
struct Raw {
    Payload bytes;
};

using Answer = std::function<std::optional<Payload>(uint8_t opcode, const Payload &request, Raw *raw)>;

// Serves one connection with answer; opcodes it leaves alone get the honest
// handshake and an int32 0.
class FakeServer {
  public:
    // The listener accepts a single pending connection on a free port, and Serve starts on its own
    // thread before any client connects, so the port is ready as soon as the constructor returns.
    explicit FakeServer(Answer answer) : answer_(std::move(answer)) {
        platform::StartSockets();
        uint16_t port = 0;
        listener_ = platform::ListenTcp(0, 1, &port);
        port_ = port;
        thread_ = std::thread([this] { Serve(); });
    }
    // The listener is closed before the join; Serve returns once AcceptTcp yields kNoSocket or the
    // client's connection ends.
    ~FakeServer() {
        platform::CloseSocket(listener_);
        if (thread_.joinable())
            thread_.join();
    }
    int port() const { return port_; }
    // These counters are atomics because Serve updates them on its own thread while the test reads
    // them; the byte counts include each frame's length prefix.
    std::atomic<long> framesIn{0}, framesOut{0}, bytesIn{0}, bytesOut{0};

  private:
    // Frames are read one at a time, a prefix and then its payload, until a receive fails or a raw
    // reply has been sent.
    void Serve() {
        const platform::Socket s = platform::AcceptTcp(listener_);
        if (s == platform::kNoSocket)
            return;
        for (;;) {
            uint8_t prefix[kLengthPrefix];
            if (!platform::ReceiveAll(s, prefix, sizeof prefix))
                break;
            // A zero length skips the second receive, so the request is left empty.
            Payload request(PayloadLength(prefix));
            if (!request.empty() && !platform::ReceiveAll(s, request.data(), request.size()))
                break;
            // Counted on arrival, prefix included: a 5-byte payload adds 5 + kLengthPrefix to
            // bytesIn.
            ++framesIn, bytesIn += long(request.size() + kLengthPrefix);
            Raw raw;
            // The first payload byte is the opcode; if answer returns nullopt, the honest reply
            // for that opcode is used instead.
            std::optional<Payload> reply = answer_(request[0], request, &raw);
            if (!reply)
                reply = Honest(request[0]);
            // Raw bytes take precedence over any reply: they go out as they stand, they are not
            // counted, and the connection is closed.
            if (!raw.bytes.empty()) {
                platform::SendAll(s, raw.bytes.data(), raw.bytes.size());
                break;
            }
            FrameWriter out;
            out.Raw(reply->data(), reply->size());
            const auto &frame = out.Finish();
            ++framesOut, bytesOut += long(frame.size()); // counted before the client can see it
            platform::SendAll(s, frame.data(), frame.size());
        }
        platform::CloseSocket(s);
    }
    // kAllocEnv gets 7 as a working environment, and kGetEnvMode gets kLibraryVersion so the
    // client's version check passes; every other opcode gets 0.
    static Payload Honest(uint8_t opcode) {
        switch (opcode) {
        case kAllocEnv: return Numbers({7});
        case kGetEnvMode: return Numbers({kLibraryVersion});
        default: return Numbers({0});
        }
    }

    Answer answer_;
    platform::Socket listener_;
    int port_ = 0;
    std::thread thread_;
};

// An open that describes a file of `records` records of 60 bytes and keys
// of 8.
Payload OpenReply(int32_t records, int32_t flagWord = 0) { return Numbers({9, 16, 60, 8, records, 0x8A, flagWord}); }

// Each case names the request that gets the bad reply, how the opened file is described, and the
// error number the call must leave behind.
struct BadReply {
    const char *what;
    int32_t records; // of the file the open describes
    int32_t flagWord;
    uint8_t opcode;  // the request answered badly
    std::function<std::optional<Payload>(Raw *)> reply;
    int32_t expectedError;
};

// Runs the call the bad reply answers.
int32_t Provoke(ORK_HANDLE h, uint8_t opcode) {
    // These sizes match the limits the bad replies overrun: 100 bytes of record room and 300 of
    // key room.
    char buffer[100], key[300];
    int32_t keyLength = 0;
    switch (opcode) {
    case kSeek:
    case kLoadFile: return ORK_seek(h, "K0000001", 8, 0);
    case kReadDirect: return ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME);
    case kRestrictedRead: return ORK_RestrictedRead(h, buffer, sizeof buffer, 1, key, &keyLength, nullptr, 0, 0);
    case kBulkRead:
        // The first call gets the plain single record that the bulk cases serve for
        // kRestrictedRead; only the second call, which asks for the next record, meets the bad
        // reply.
        ORK_RestrictedRead(h, buffer, sizeof buffer, 1, key, &keyLength, nullptr, 0, 0x4);
        return ORK_RestrictedRead(h, buffer, sizeof buffer, 2, key, &keyLength, nullptr, 0, 0x4);
    case kGetKey: return ORK_GetKey(h, key, 20, 0);
    case kDictionary: return ORK_dict(h, 1, buffer, 10);
    }
    // Opcodes not listed return 0, which would fail the test's expectation of -1.
    return 0;
}

TEST(FakeServer, BadRepliesFailTheCallAndWriteNothingPastABuffer) {
    const BadReply cases[] = {
        {"a read's data longer than the buffer", 500, 0, kReadDirect,
         [](Raw *) { return Concat(Numbers({50}), Concat(Numbers({5000}), Payload(5000, 'x'))); }, 43},
        {"a count past the end of the reply", 500, 0, kReadDirect,
         [](Raw *) { return Concat(Numbers({10, 10}), Payload(3, 'x')); }, 43},
        {"an empty reply", 500, 0, kSeek, [](Raw *) { return Payload{}; }, 43},
        {"encoded data that grows past the buffer", 500, 0, kRestrictedRead,
         [](Raw *) { return Concat(Numbers({10, 4, 4}), Payload{0xEF, 'a', 0xEF, 'b'}); }, 43},
        {"a code no encoder makes", 500, 0, kRestrictedRead,
         [](Raw *) { return Concat(Numbers({10, 2, 2}), Payload{0xF5, 1}); }, 43},
        {"a key count that disagrees with its field", 500, 0, kRestrictedRead,
         [](Raw *) { return Concat(Numbers({1, -1, 100}), Concat(Payload(100, 'r'), Concat({5}, Numbers({6})))); },
         43},
        {"a key longer than asked for", 500, 0, kGetKey,
         [](Raw *) { return Concat(Numbers({30, 30}), Payload(30, 'k')); }, 43},
        {"dictionary data longer than the buffer", 500, 0, kDictionary,
         [](Raw *) { return Concat(Numbers({0, 11}), Payload(11, 'd')); }, 43},
        {"a bulk block longer than the bulk area", 500, 0x100, kBulkRead,
         [](Raw *) { return Concat(Numbers({1 << 24, 1 << 24}), Payload(16, 0)); }, 43},
        {"a bulk entry whose key runs past the block", 500, 0x100, kBulkRead,
         [](Raw *) {
             // The entry's numbers and bytes describe a key that ends beyond the block it sits in.
             const Payload entry = Concat(Numbers({3, 99, -1, 3}), Payload{'a', 'b', 'c', 200});
             // The block's two lengths both equal the entry's size, so the block itself fits; only
             // the entry inside it overruns.
             return Concat(Numbers({int32_t(entry.size()), int32_t(entry.size())}), entry);
         },
         43},
        {"a length word past any reply", 500, 0, kSeek,
         [](Raw *raw) {
             // The prefix 0x7FFFFFFF is the largest positive int32, far beyond any real reply; two
             // bytes follow, then the connection closes.
             raw->bytes = {0x7F, 0xFF, 0xFF, 0xFF, 0, 0};
             return Payload{};
         },
         43},
        {"a connection closed mid-reply", 500, 0, kSeek,
         [](Raw *raw) {
             // The prefix promises 100 payload bytes, but only 3 arrive before the connection
             // closes.
             raw->bytes = {0, 0, 0, 100, 1, 2, 3};
             return Payload{};
         },
         43},
    };
    for (const BadReply &c : cases) {
        SCOPED_TRACE(c.what);
        // For every case, the open describes the case's file; for the bulk cases, the first
        // restricted read is answered properly so that the second one meets the bad reply.
        FakeServer server([&](uint8_t opcode, const Payload &, Raw *raw) -> std::optional<Payload> {
            if (opcode == kOpen)
                return OpenReply(c.records, c.flagWord);
            if (opcode == kRestrictedRead && c.opcode == kBulkRead)
                return Concat(Numbers({1, -1, 100}), Concat(Payload(100, 'r'), Payload{0}));
            if (opcode == c.opcode)
                return c.reply(raw);
            return std::nullopt;
        });
        const ORK_ENV env = ORK_AllocEnv();
        // The name has the form "[rmt:host;port]/file", pointing the open at this fake server.
        const std::string name = "[rmt:127.0.0.1;" + std::to_string(server.port()) + "]/f.dat";
        int32_t error = 0;
        const ORK_HANDLE h = ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, &error);
        ASSERT_GT(h, 0) << error;
        EXPECT_EQ(-1, Provoke(h, c.opcode));
        EXPECT_EQ(c.expectedError, ORK_geterrno(h));
        // Releasing the environment ends the connection, so Serve's ReceiveAll fails and the
        // server's destructor can join at the end of the iteration.
        ORK_DeAllocEnv(env);
    }
}

// A whole file that is not what the count and entry size promise is not
// held: the handle reads through the server instead.
TEST(FakeServer, AWholeFileOfTheWrongSizeLeavesTheHandlePlain) {
    // The count is atomic because answer runs on the server's thread.
    std::atomic<int> seeks{0};
    FakeServer server([&](uint8_t opcode, const Payload &, Raw *) -> std::optional<Payload> {
        if (opcode == kOpen)
            return OpenReply(3);
        if (opcode == kLoadFile) // raw, but 10 bytes short of 3 entries of 80
            return Concat(Numbers({80, -1, 230}), Concat(Payload(230, 0), Numbers({0})));
        if (opcode == kSeek)
            ++seeks;
        return std::nullopt;
    });
    const ORK_ENV env = ORK_AllocEnv();
    const std::string name = "[rmt:127.0.0.1;" + std::to_string(server.port()) + "]/f.dat";
    const ORK_HANDLE h = ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    EXPECT_EQ(0, ORK_seek(h, "K0000001", 8, 0));
    // Exactly one seek request shows the seek went through the server rather than to a file held
    // in memory.
    EXPECT_EQ(1, seeks.load());
    ORK_DeAllocEnv(env);
}

TEST(FakeServer, HandshakesThatFail) {
    struct Case {
        const char *what;
        uint8_t opcode;
        Payload reply;
        int32_t error;
    } cases[] = {
        {"no environment", kAllocEnv, Numbers({0}), ORK_ERR_NETWORK},
        {"a failed environment", kAllocEnv, Numbers({-1}), ORK_ERR_NETWORK},
        {"a server that does not know opcode 65", kGetEnvMode, Payload{0, 3}, ORK_ERR_VERSION},
        {"another version", kGetEnvMode, Numbers({5001000}), ORK_ERR_VERSION},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::atomic<int> released{0};
        FakeServer server([&](uint8_t opcode, const Payload &, Raw *) -> std::optional<Payload> {
            if (opcode == kDeAllocEnv)
                ++released;
            if (opcode == c.opcode)
                return c.reply;
            return std::nullopt;
        });
        const ORK_ENV env = ORK_AllocEnv();
        const std::string name = "[rmt:127.0.0.1;" + std::to_string(server.port()) + "]/f.dat";
        int32_t error = 0;
        EXPECT_EQ(-1, ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, &error));
        EXPECT_EQ(c.error, error);
        // When kAllocEnv fails there is no server environment to release, so 0 is expected; the
        // version failures come after a good allocation and must release it once.
        EXPECT_EQ(c.opcode == kAllocEnv ? 0 : 1, released.load()) << "the server's environment is released";
        ORK_DeAllocEnv(env);
    }
}

TEST(FakeServer, TheStatisticsLineCountsEveryFrameWithItsPrefix) {
    TempDir dir;
    const std::string stats = dir.File("stats.txt");
    // The variable is set before the environments are allocated, and each released connection
    // writes one line to this file.
    SetVariable("ORX_STAT_FILE", stats.c_str());
    // One row per connection, holding frames in, frames out, bytes in and bytes out, which the
    // client's line reports as sent, recv, sent_b and recv_b.
    long expected[2][4] = {};
    for (auto &line : expected) {
        // A new server each pass gives two separate connections and so two lines, older first.
        FakeServer server([](uint8_t opcode, const Payload &, Raw *) -> std::optional<Payload> {
            if (opcode == kOpen)
                return OpenReply(500);
            return std::nullopt;
        });
        const ORK_ENV env = ORK_AllocEnv();
        const std::string name = "[rmt:127.0.0.1;" + std::to_string(server.port()) + "]/f.dat";
        const ORK_HANDLE h = ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, nullptr);
        EXPECT_EQ(0, ORK_seek(h, "K0000001", 8, 0));
        ORK_DeAllocEnv(env);
        // The close (2) and the release (39) are counted by both ends.
        line[0] = server.framesIn, line[1] = server.framesOut, line[2] = server.bytesIn, line[3] = server.bytesOut;
    }
    ClearVariable("ORX_STAT_FILE");
    char text[200];
    std::string wanted;
    for (auto &line : expected) {
        std::snprintf(text, sizeof text, "sent: %ld recv: %ld sent_b: %ld recv_b: %ld\n", line[0], line[1], line[2],
                      line[3]);
        wanted += text;
    }
    // The file is written in text mode: Windows ends its lines with "\r\n".
    std::string written = FileContents(stats);
    written.erase(std::remove(written.begin(), written.end(), '\r'), written.end());
    EXPECT_EQ(wanted, written) << "two connections, the older first";
}

// Identifying the client sends its six texts and answers the server's rights;
// an environment without a server has none to ask.
TEST(FakeServer, IdentifyAnswersTheServersRights) {
    std::atomic<int> texts{0};
    FakeServer server([&](uint8_t opcode, const Payload &request, Raw *) -> std::optional<Payload> {
        if (opcode != kIdentify)
            return opcode == kOpen ? std::optional<Payload>(OpenReply(500)) : std::nullopt;
        // The first byte is the opcode, so reading starts just after it; each of the six texts is
        // read with a limit of 1024, and only non-empty ones are counted.
        FrameReader in(request.data() + 1, request.size() - 1);
        for (int i = 0; i < 6; ++i)
            texts += in.OptionalString(1024).empty() ? 0 : 1;
        // The test expects identify to return 0x301 for these two bytes, the first as the high
        // byte and the second as the low one.
        return Payload{0x03, 0x01};
    });
    // The null and the empty text arrive empty, so 4 of the 6 are counted.
    const char *six[6] = {"user", "co", nullptr, "", "/dd", "client"};
    const ORK_ENV unconnected = ORK_AllocEnv();
    // This environment has opened nothing remote, so there is no server to ask and identify
    // returns -1.
    EXPECT_EQ(-1, ork_callback.identify(unconnected, six));
    ORK_DeAllocEnv(unconnected);
    const ORK_ENV env = ORK_AllocEnv();
    const std::string name = "[rmt:127.0.0.1;" + std::to_string(server.port()) + "]/f.dat";
    ASSERT_GT(ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(0x301, ork_callback.identify(env, six));
    EXPECT_EQ(4, texts.load());
    ORK_DeAllocEnv(env);
}

// The reply buffer: a 4096-byte base, larger frames in whole pages, kept
// while the next large frame fits within a page of it.
TEST(MessageBufferTest, SwitchesBetweenTheBaseAndLargeBuffers) {
    // Tracing the steps: 4097 needs two pages (8192); 100 goes back to the base; 9000 needs three
    // pages (12288); 8193 also rounds up to 12288 and keeps that buffer; 8192 rounds to exactly
    // 8192 and gets that capacity; 20000 needs five pages (20480).
    remote::MessageBuffer buffer;
    const struct {
        size_t size;
        size_t capacity;
        bool base;
    } steps[] = {
        {4096, 4096, true}, {4097, 8192, false}, {100, 4096, true},   {9000, 12288, false},
        {8193, 12288, false}, {8192, 8192, false}, {20000, 20480, false}, {4096, 4096, true},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.size);
        ASSERT_TRUE(buffer.SizeFor(step.size));
        EXPECT_EQ(step.capacity, buffer.capacity());
        EXPECT_EQ(step.base, buffer.usesBaseBuffer());
    }
}

} // namespace
} // namespace orx::test
