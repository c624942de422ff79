// The I/O server as a real process, driven by a client built on the codec:
// the handshake, a file's round trip, and clients that do what no honest
// client does.
#include "helpers/server_process.h"
#include "helpers/wire_client.h"
#include "helpers/temp_dir.h"

#include "format1/face.h"
#include "wire/wire.h"

#include <orxio/orxio.h>

#include <algorithm>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace orx::test {
namespace {

using namespace wire;

class Server : public ::testing::Test {
  protected:
    void SetUp() override {
        f1::FilePlan plan;
        // Records hold at most 60 bytes with an 8-byte primary key; the tests below write 48-byte
        // records (8-byte key plus 40 bytes of data), which fit.
        plan.maxDataLength = 60;
        plan.primaryKeyLength = 8;
        plan.segments.push_back({0, 0xFF, 0, 8});
        file_ = dir_.File("parts.dat");
        // CreateFormat1File answers with an empty string on success, so any text it returns fails
        // SetUp.
        ASSERT_EQ("", f1::CreateFormat1File(file_, plan));
        // The 2 second receive timeout given here is what lets FramesThatLieEndOnlyTheirConnection
        // see a silent client dropped quickly.
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{"-TIMEOUT:2"}, dir_.File("settings.reg"));
        ASSERT_TRUE(server_->Listening());
    }

    // dir_ is declared before server_, so server_ is destroyed first and the process is gone
    // before its directory.
    TempDir dir_;
    std::string file_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(Server, AClientShakesHandsAndWorksOnAFile) {
    Client client(server_->port());
    ASSERT_TRUE(client.Connected());
    // A fresh connection takes nothing before 38.
    EXPECT_EQ(std::vector<uint8_t>({0x00, 0x03}), client.Call(NumbersRequest{kClose, {1, 0}}));
    const ORK_ENV env = client.AllocEnv();
    ASSERT_GT(env, 0);
    EXPECT_EQ(kLibraryVersion, client.Number(client.Call(NumbersRequest{kGetEnvMode, {env, ORK_ENV_VERSION}})));
    EXPECT_EQ(-1, client.Number(client.Call(NumbersRequest{kGetEnvMode, {env, 7}}))); // an address
    EXPECT_EQ(0, client.Number(client.Call(SetEnvModeRequest{kSetEnvMode, env, ORK_ENV_LOCK_BEHAVIOUR, 1, ""})));

    // A failed open answers -1 in the first number, with a further number in the second, which
    // Number(reply, 1) reads.
    const auto missing = client.Call(OpenRequest{kOpen, env, dir_.File("none.dat"), "", 0, 0});
    EXPECT_EQ(-1, client.Number(missing));
    EXPECT_EQ(33, client.Number(missing, 1));

    const ORK_HANDLE h = client.Open(env, file_);
    ASSERT_GT(h, 0);
    // The keys are written out of key order, so the seek must find K0000001 by its key rather than
    // by the order of writing.
    for (const char *key : {"K0000002", "K0000001"}) {
        const std::string data = std::string("part ") + key;
        EXPECT_EQ(0, client.Number(client.Call(WriteRequest{kWrite, h, Bytes(data.begin(), data.end()),
                                                            Bytes(key, key + 8), 1, 0})));
    }
    const Bytes firstKey{'K', '0', '0', '0', '0', '0', '0', '1'};
    EXPECT_EQ(0, client.Number(client.Call(SeekRequest{kSeek, h, 1, firstKey})));
    const auto first = client.Call(ReadRequest{kRead, h, 100, ORK_READ_SAME});
    ASSERT_GT(client.Number(first), 0);
    // The read reply holds the key followed by the data, so "K0000001part K0000001" shows both
    // parts of one record.
    EXPECT_NE(std::string(first.begin(), first.end()).find("K0000001part K0000001"), std::string::npos);
    EXPECT_EQ(0, client.Number(client.Call(KeyedBytesRequest{kRemove, h, 0, firstKey})));
    EXPECT_EQ(0, client.Number(client.Call(NumbersRequest{kClose, {h, 0}})));
    // Closing the same handle twice fails with -1, because the first close released the number.
    EXPECT_EQ(-1, client.Number(client.Call(NumbersRequest{kClose, {h, 0}})));
    // A raw frame of one byte and eight letters is answered with its last five letters only.
    FrameWriter echo;
    echo.Raw("\x10" "ABCDEFGH", 9);
    EXPECT_EQ(std::vector<uint8_t>({'D', 'E', 'F', 'G', 'H'}), client.Exchange(echo));
}

// Records travel in the block encoding: one restricted read, a bulk read of
// more than the file holds, and the whole file at once.
TEST_F(Server, ReadsInTheBlockEncoding) {
    Client client(server_->port());
    const ORK_ENV env = client.AllocEnv();
    const ORK_HANDLE h = client.Open(env, file_);
    ASSERT_GT(h, 0);

    // An empty file comes whole as E, C = 0, an empty field and 0 bytes.
    const auto empty = client.Call(NumbersRequest{kLoadFile, {h, 1}});
    // The 16 bytes are the four numbers read at indexes 0 to 3 below.
    ASSERT_EQ(16u, empty.size());
    EXPECT_GT(client.Number(empty), 0);
    EXPECT_EQ(0, client.Number(empty, 1));
    EXPECT_EQ(0, client.Number(empty, 2));
    EXPECT_EQ(0, client.Number(empty, 3));

    const std::string padded(40, 'x');
    for (const char *key : {"K0000001", "K0000002"})
        ASSERT_EQ(0, client.Number(client.Call(WriteRequest{kWrite, h, Bytes(padded.begin(), padded.end()),
                                                            Bytes(key, key + 8), 1, 0})));

    // Bulk: W = 3 on two records gives two entries and a third of its
    // result alone.
    client.Call(SeekRequest{kSeek, h, 1, Bytes{}});
    const auto bulk = client.Call(RestrictedReadRequest{kBulkRead, h, 3, 100, ORK_READ_NEXT, {}, 0});
    FrameReader in(bulk.data(), bulk.size());
    // A bulk reply is a length followed by a counted block, and both lengths must agree.
    const int32_t blockLength = in.Int32();
    const uint8_t *block = nullptr;
    ASSERT_EQ(size_t(blockLength), in.Counted(kAnyRoom, &block));
    FrameReader entries(block, size_t(blockLength));
    for (const char *key : {"K0000001", "K0000002"}) {
        SCOPED_TRACE(key);
        // Each entry is a result, then a position, the record's data and a byte-counted tail that
        // Skip passes over; the result is 48, which is 8 key bytes plus 40 data bytes.
        const int32_t result = entries.Int32();
        EXPECT_EQ(48, result);
        entries.Int32(); // the position
        Bytes record(100);
        ASSERT_EQ(48u, ReadRecordData(entries, record.data(), record.size()));
        EXPECT_EQ(key + padded, std::string(record.begin(), record.begin() + 48));
        entries.Skip(entries.Byte());
    }
    // With W = 3 and only two records, the third slot holds just a closing result, -1 or
    // ORK_END_OF_RANGE, and nothing follows it.
    const int32_t end = entries.Int32();
    EXPECT_TRUE(end == -1 || end == ORK_END_OF_RANGE) << end;
    EXPECT_EQ(0u, entries.Left());

    // The whole file: entries of key, length and record, in key order.
    const auto whole = client.Call(NumbersRequest{kLoadFile, {h, 1}});
    FrameReader file(whole.data(), whole.size());
    // The whole-file reply is an entry size, then record data decoded into an area twice that
    // size, then a count that must equal the bytes ReadRecordData produced.
    const int32_t entrySize = file.Int32();
    Bytes area(size_t(entrySize) * 2);
    const size_t made = ReadRecordData(file, area.data(), area.size());
    EXPECT_EQ(size_t(file.Int32()), made);
    FrameReader each(area.data(), made);
    for (const char *key : {"K0000001", "K0000002"}) {
        // Each unpacked entry is a key-length byte, the key, a 16-bit length, then that many
        // record bytes (48 here).
        const uint8_t keyLength = each.Byte();
        each.Skip(keyLength);
        const uint16_t length = uint16_t(each.Int16());
        const uint8_t *bytes = nullptr;
        ASSERT_GE(each.Left(), length);
        bytes = each.Position();
        each.Skip(length);
        EXPECT_EQ(key + padded, std::string(bytes, bytes + length));
    }

    // Dictionary data larger than the handler's own buffer.
    const auto dictionary = client.Call(DictionaryRequest{kDictionary, h, 0, 5000});
    // Only a successful reply is checked: it must be two 4-byte words plus all 5000 requested
    // bytes.
    if (client.Number(dictionary) >= 0) {
        EXPECT_EQ(4u + 4u + 5000u, dictionary.size());
    }
}

TEST_F(Server, NumbersBelongToTheirConnectionAndAreReleasedWithIt) {
    auto first = std::make_unique<Client>(server_->port());
    const ORK_ENV env = first->AllocEnv();
    const ORK_HANDLE h = first->Open(env, file_, ORK_OPEN_EXCLUSIVE);
    ASSERT_GT(h, 0);

    Client other(server_->port());
    const ORK_ENV otherEnv = other.AllocEnv();
    // Numbers issued to the first connection fail with -1 when another connection uses them.
    EXPECT_EQ(-1, other.Number(other.Call(ReadRequest{kRead, h, 100, ORK_READ_NEXT})));
    EXPECT_EQ(-1, other.Number(other.Call(NumbersRequest{kClose, {h, 0}})));
    EXPECT_EQ(-1, other.Number(other.Call(NumbersRequest{kBeginTX, {env, 0}})));
    EXPECT_EQ(-1, other.Open(otherEnv, file_)); // the first still holds it alone

    first.reset(); // gone without closing: its handle is closed for it
    // The server notices the dropped connection on its own time, so the reopen is retried every 20
    // ms for up to about 2 seconds before the test fails.
    for (int tries = 0; tries < 100; ++tries) {
        const ORK_HANDLE reopened = other.Open(otherEnv, file_);
        if (reopened > 0)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the dropped connection's handle was not released";
}

TEST_F(Server, FramesThatLieEndOnlyTheirConnection) {
    const struct {
        const char *what;
        std::vector<uint8_t> bytes;
    } lies[] = {
        {"a field past the payload", {0, 0, 0, 3, 2, 0, 0}},
        {"a frame above the limit", {0x7f, 0xff, 0xff, 0xff, 0x26}},
        {"a seek key longer than its length word", {0, 0, 0, 15, 5, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 2, 'A', 'A'}},
    };
    // Each lie gets a fresh connection that first allocates an environment, so it is a working
    // connection when the bad bytes arrive.
    for (const auto &lie : lies) {
        Client liar(server_->port());
        ASSERT_TRUE(liar.Connected());
        liar.AllocEnv();
        liar.SendRaw(lie.bytes);
        // Receive returns once the server has closed the socket, which closed() then reports.
        liar.Receive();
        EXPECT_TRUE(liar.closed()) << lie.what;
    }
    // A silent client is dropped after the receive timeout (2 s here).
    Client silent(server_->port());
    silent.Receive();
    EXPECT_TRUE(silent.closed());

    // After all the liars, a new client still works, so only their own connections were ended.
    Client honest(server_->port());
    EXPECT_GT(honest.AllocEnv(), 0);
    EXPECT_EQ(std::vector<uint8_t>({0x00, 0x03}), honest.Call(NumbersRequest{kDropKey, {1, 1}}));
    // The server is stopped first, so ErrorOutput holds everything it wrote.
    server_->Stop();
    EXPECT_NE(server_->ErrorOutput().find("Unknown VIZER Opcode - 47"), std::string::npos);
}

// A stop signal ends the connections still open, releases what they hold
// and ends the server with 0; each connection leaves one line.
TEST_F(Server, AStopClosesEveryConnectionAndExitsCleanly) {
    Client idle(server_->port()), working(server_->port());
    ASSERT_GT(idle.AllocEnv(), 0);
    const ORK_ENV env = working.AllocEnv();
    ASSERT_GT(working.Open(env, file_, ORK_OPEN_EXCLUSIVE), 0);
    server_->Stop();
    EXPECT_EQ(0, server_->ExitCode());
    for (Client *client : {&idle, &working}) {
        client->Receive();
        EXPECT_TRUE(client->closed());
    }
    const std::string log = server_->ErrorOutput();
    // The request counts follow from the calls above: idle made one (AllocEnv) and working made
    // two (AllocEnv and Open).
    for (const char *line : {"connection 1 ended after 1 requests", "connection 2 ended after 2 requests",
                             "orxiosvr: stopped"})
        EXPECT_NE(log.find(line), std::string::npos) << line << " in:\n" << log;
}

TEST_F(Server, ASecondServerOnTheSamePortSaysSo) {
    const std::string registry = dir_.File("second.reg");
    // The second process gets its own settings file but the first server's port, so it cannot
    // listen.
    ServerProcess second({"-P:" + std::to_string(server_->port())}, registry);
    EXPECT_FALSE(second.Listening());
    second.Stop();
    EXPECT_NE(second.ErrorOutput().find("Unable to open socket " + std::to_string(server_->port()) +
                                        ". Another process may be using it."),
              std::string::npos);
}

// The log file, when switched on, keeps the start-up and the failure to
// listen between its opening and closing lines.
TEST_F(Server, TheLogFileHoldsTheStartAndAFailureToListen) {
    const std::string first = dir_.File("first.log"), second = dir_.File("second.log");
    {
        ServerProcess logged({"-LOGFILE:" + first}, dir_.File("logged.reg"));
        ASSERT_TRUE(logged.Listening());
        ServerProcess refused({"-P:" + std::to_string(logged.port()), "-LOGFILE:" + second},
                              dir_.File("refused.reg"));
        EXPECT_FALSE(refused.Listening());
        refused.Stop();
        logged.Stop();
        // The prefix is 42 characters: two line breaks (4), "Opened Log file" (15) and "Server
        // started on port " (23), followed by the port's digits.
        EXPECT_EQ("\r\nOpened Log file\r\nServer started on port " + std::to_string(logged.port()),
                  FileContents(first).substr(0, 42 + std::to_string(logged.port()).size()));
        EXPECT_EQ("\r\nOpened Log file\r\nUnable to open socket " + std::to_string(logged.port()) +
                      ". Another process may be using it.\r\nAbout to close Log file",
                  FileContents(second));
    }
    const std::string log = FileContents(first);
    const std::string last = "About to close Log file";
    // std::min keeps substr in range if the log is shorter than the expected last line.
    EXPECT_EQ(last, log.substr(log.size() - std::min(log.size(), last.size())));
}

} // namespace
} // namespace orx::test
