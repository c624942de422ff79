// The remote driver against a real server: files held whole and read
// through, bulk windows, positions, transactions, and a server that dies.
#include "remote_fixture.h"

#include "helpers/environment.h"

#include "core/core.h"
#include "remote/remote_handle.h"
#include "remote/session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace orx::test {
namespace {

remote::RemoteHandle &RemoteOf(ORK_HANDLE number) { return remote::Remote(*FindHandle(number)); }

remote::Connection &ConnectionOf(ORK_ENV number) {
    Environment &env = *FindEnvironment(number);
    EnvSection section(env);
    return *remote::ConnectionOf(env);
}

std::string ReadRecord(ORK_HANDLE h, int mode) {
    char buffer[100] = {};
    const int32_t length = ORK_read(h, buffer, sizeof buffer, mode);
    return length < 0 ? "error " + std::to_string(ORK_geterrno(h)) : std::string(buffer, size_t(length));
}

// Which files the client holds whole: up to the cache limit, unless the open
// or the file says otherwise.
TEST_F(RemoteServer, FilesUpToTheLimitAreHeldWhole) {
    struct Case {
        const char *name;
        int records;
        int32_t openFlags;
        uint8_t options2;
        int32_t type;
    } cases[] = {
        {"hundred.dat", 100, 0, 0, ORK_TYPE_REMOTE_CACHED},
        {"hundred-one.dat", 101, 0, 0, ORK_TYPE_REMOTE},
        {"not-whole.dat", 100, 0x4, 0, ORK_TYPE_REMOTE},
        {"empty.dat", 0, 0, 0, ORK_TYPE_REMOTE},
        {"locked-reads.dat", 10, 0, 0x08, ORK_TYPE_REMOTE},
    };
    const ORK_ENV env = ORK_AllocEnv();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = RemoteName(MakeFile(c.name, c.records, c.options2));
        int32_t error = 0;
        const ORK_HANDLE h = ORK_OpenExt(env, name.c_str(), nullptr, 0, c.openFlags, &error);
        ASSERT_GT(h, 0) << error;
        EXPECT_EQ(c.type, FindHandle(h)->type);
        // Either way the records read the same.
        if (c.records > 0) {
            EXPECT_EQ(0, ORK_seek(h, "K0000002", 8, 0));
            EXPECT_EQ("K0000002data 2", ReadRecord(h, ORK_READ_SAME));
            EXPECT_EQ("K0000003data 3", ReadRecord(h, ORK_READ_NEXT));
            EXPECT_EQ("K0000002data 2", ReadRecord(h, ORK_READ_PREVIOUS));
        } else {
            EXPECT_EQ(-1, ORK_seek(h, "K0000002", 8, 0));
            EXPECT_EQ(ORK_ERR_INVALID_KEY, ORK_geterrno(h));
        }
        EXPECT_EQ(0, ORK_close(h));
    }
    ORK_DeAllocEnv(env);
}

TEST_F(RemoteServer, ACachedHandleSeeksAndReadsInMemory) {
    const ORK_ENV env = ORK_AllocEnv();
    const std::string name = RemoteName(MakeFile("small.dat", 30));
    const ORK_HANDLE h = ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_EQ(ORK_TYPE_REMOTE_CACHED, FindHandle(h)->type);
    EXPECT_EQ(0, ORK_seek(h, "K000001", 7, 0)); // loads the file
    remote::Connection &c = ConnectionOf(env);
    const long requests = c.requestsSent();

    // A prefix lands on the first of the keys it matches.
    EXPECT_EQ("K0000010data 10", ReadRecord(h, ORK_READ_SAME));
    // A key between two lands on the greater one, with error 3.
    EXPECT_EQ(-1, ORK_seek(h, "K0000010A", 9, 0));
    EXPECT_EQ(ORK_ERR_INVALID_KEY, ORK_geterrno(h));
    EXPECT_EQ("K0000011data 11", ReadRecord(h, ORK_READ_SAME));
    // As on a local file, the first read after such a seek takes the entry
    // after the gap, in either mode.
    EXPECT_EQ(-1, ORK_seek(h, "K0000010A", 9, 0));
    EXPECT_EQ("K0000011data 11", ReadRecord(h, ORK_READ_NEXT));
    EXPECT_EQ(-1, ORK_seek(h, "", 0, 1));
    EXPECT_EQ("K0000001data 1", ReadRecord(h, ORK_READ_NEXT));
    EXPECT_EQ(0, ORK_seek(h, "K0000011", 8, 0));
    // Positions are the client's own and read back where they were taken.
    const int32_t position = ORK_getpos(h);
    EXPECT_EQ("K0000012data 12", ReadRecord(h, ORK_READ_NEXT));
    EXPECT_EQ(0, ORK_setpos(h, position));
    EXPECT_EQ("K0000011data 11", ReadRecord(h, ORK_READ_SAME));
    char key[16] = {};
    EXPECT_EQ(8, ORK_GetKey(h, key, sizeof key, 0));
    EXPECT_STREQ("K0000011", key);
    // Nothing before the first entry, nothing after the last.
    EXPECT_EQ(0, ORK_seek(h, "K0000001", 8, 0));
    EXPECT_EQ("error 4", ReadRecord(h, ORK_READ_PREVIOUS));
    EXPECT_EQ(-1, ORK_seek(h, "K9", 2, 0));
    EXPECT_EQ("error 4", ReadRecord(h, ORK_READ_SAME));
    // A position inside an entry is no entry.
    EXPECT_EQ(0, ORK_setpos(h, position + 1));
    EXPECT_EQ("error 4", ReadRecord(h, ORK_READ_SAME));
    EXPECT_EQ(requests, c.requestsSent()) << "all of it answered from memory";

    // A write goes to the server and the handle reads through from then on.
    EXPECT_EQ(0, ORK_insert(h, "new", 3, "K0000000", 8));
    EXPECT_EQ(ORK_TYPE_REMOTE, FindHandle(h)->type);
    EXPECT_EQ(0, ORK_seek(h, "K0000000", 8, 0));
    EXPECT_EQ("K0000000new", ReadRecord(h, ORK_READ_SAME));
    ORK_DeAllocEnv(env);
}

// Sequential restricted reads that allow reading ahead: one record alone,
// then windows that grow by one per record served.
TEST_F(RemoteServer, RestrictedReadsGoInGrowingWindows) {
    const ORK_ENV env = ORK_AllocEnv();
    const std::string name = RemoteName(MakeFile("bulk.dat", 50, 0x08));
    const ORK_HANDLE h = ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_EQ(ORK_TYPE_REMOTE, FindHandle(h)->type);
    remote::RemoteHandle &r = RemoteOf(h);
    remote::Connection &c = ConnectionOf(env);
    ASSERT_EQ(0, ORK_seek(h, "K0000001", 8, 0));

    char buffer[100], key[300];
    int32_t keyLength = 0;
    auto read = [&](int mode) {
        const int32_t result = ORK_RestrictedRead(h, buffer, sizeof buffer, mode, key, &keyLength, nullptr, 0, 0x4);
        return result < 0 ? "result " + std::to_string(result) : std::string(buffer, size_t(result));
    };
    long requests = c.requestsSent();
    EXPECT_EQ("K0000001data 1", read(ORK_READ_SAME)); // a single read
    EXPECT_EQ(requests + 1, c.requestsSent());
    EXPECT_EQ(2, r.window);
    EXPECT_FALSE(r.bulkActive);

    EXPECT_EQ("K0000002data 2", read(ORK_READ_NEXT)); // a window of 2
    EXPECT_EQ(requests + 2, c.requestsSent());
    EXPECT_EQ(3, r.window);
    EXPECT_EQ(8, keyLength);
    EXPECT_EQ(0, std::memcmp(key, "K0000002", 8));
    // The position of the record just served is known here.
    const int32_t position = ORK_getpos(h);
    EXPECT_GT(position, 0);
    EXPECT_EQ(requests + 2, c.requestsSent());

    EXPECT_EQ("K0000003data 3", read(ORK_READ_NEXT)); // from the block
    EXPECT_EQ(requests + 2, c.requestsSent());
    EXPECT_EQ(4, r.window);
    // The whole file, window after window, in order and to its end.
    for (int n = 4; n <= 50; ++n)
        ASSERT_EQ(NumberedKey(n) + "data " + std::to_string(n), read(ORK_READ_NEXT));
    EXPECT_EQ("result -4", read(ORK_READ_NEXT));
    EXPECT_LT(c.requestsSent() - requests, 12) << "one request per window";

    // The server's position is that of the record served, as a local read has it.
    EXPECT_EQ(0, ORK_setpos(h, position));
    EXPECT_EQ("K0000002data 2", ReadRecord(h, ORK_READ_SAME));
    // A seek starts the windows again.
    EXPECT_EQ(0, ORK_seek(h, "K0000010", 8, 0));
    EXPECT_EQ(1, r.window);
    ORK_DeAllocEnv(env);
}

// A first read packet: at most one condition on field 1, then the seek key.
std::string FirstReadPacket(const std::string &equalTo, const std::string &seekKey) {
    std::string packet;
    auto put16 = [&](size_t n) { packet += char(n >> 8), packet += char(n & 0xFF); };
    put16(equalTo.empty() ? 0 : 1);
    if (!equalTo.empty()) {
        for (int field : {1, 0, 0, 1, 0})
            put16(size_t(field));
        put16(equalTo.size());
        packet += equalTo;
    }
    put16(seekKey.size()), put16(1);
    return packet + seekKey;
}

// ORK_read_FIRST answers on a server's file as on the file itself; a plain
// handle sends it as one request, a cached one answers it from memory.
TEST_F(RemoteServer, AFirstReadAnswersAsLocallyInOneRequest) {
    const std::string path = MakeFile("first.dat", 20);
    const std::string name = RemoteName(path);
    struct Case {
        const char *what, *equalTo, *seekKey, *limit;
    } cases[] = {
        {"a condition, read from the seek key on", "data 7", "K0000003", ""},
        {"no condition: the record sought", "", "K0000005", ""},
        {"a key between two", "", "K0000005A", ""},
        {"the limit ends the range first", "data 7", "K0000003", "K0000004"},
        {"nothing passes", "data 99", "K0000001", ""},
    };
    struct Answer {
        int32_t result, keyLength;
        std::string record, key;
        bool operator==(const Answer &o) const {
            return result == o.result && keyLength == o.keyLength && record == o.record && key == o.key;
        }
    };
    auto firstRead = [](ORK_HANDLE h, const Case &c) {
        const std::string packet = FirstReadPacket(c.equalTo, c.seekKey);
        char buffer[100] = {}, key[300] = {};
        int32_t keyLength = -7;
        const int32_t limitLength = int32_t(std::strlen(c.limit));
        const int32_t result = ORK_read_FIRST(h, buffer, sizeof buffer, ORK_READ_SAME, key, &keyLength, c.limit,
                                              limitLength, packet.data(), int32_t(packet.size()));
        return Answer{result, keyLength, std::string(buffer, result > 0 ? size_t(result) : 0),
                      std::string(key, std::max<size_t>(size_t(limitLength) + 1, 9))};
    };
    const ORK_HANDLE local = ORK_open(path.c_str());
    const ORK_ENV env = ORK_AllocEnv();
    const ORK_HANDLE plain = ORK_OpenExt(env, name.c_str(), nullptr, 0, 0x4, nullptr);
    const ORK_HANDLE cached = ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_EQ(ORK_TYPE_REMOTE, FindHandle(plain)->type);
    ASSERT_EQ(ORK_TYPE_REMOTE_CACHED, FindHandle(cached)->type);
    remote::Connection &c = ConnectionOf(env);
    for (const Case &one : cases) {
        SCOPED_TRACE(one.what);
        const Answer wanted = firstRead(local, one);
        const long requests = c.requestsSent();
        Answer answer = firstRead(plain, one);
        EXPECT_EQ(requests + 1, c.requestsSent()) << "one request";
        // The end of the range comes without the key it stopped on: a plain
        // handle cannot give that key's length.
        if (answer.result == ORK_END_OF_RANGE && answer.keyLength == 0)
            answer.keyLength = wanted.keyLength;
        EXPECT_TRUE(wanted == answer) << answer.result << " " << answer.record << " key " << answer.keyLength;
        EXPECT_TRUE(wanted == firstRead(cached, one));
    }
    EXPECT_EQ(ORK_TYPE_REMOTE_CACHED, FindHandle(cached)->type);
    // The conditions stay on the server's handle for the reads after it.
    char buffer[100];
    EXPECT_EQ(ORK_END_OF_RANGE, ORK_RestrictedRead(local, buffer, sizeof buffer, ORK_READ_NEXT, nullptr, nullptr,
                                                   nullptr, 0, 0x2));
    EXPECT_EQ(ORK_END_OF_RANGE, ORK_RestrictedRead(plain, buffer, sizeof buffer, ORK_READ_NEXT, nullptr, nullptr,
                                                   nullptr, 0, 0x2));
    ORK_close(local);
    ORK_DeAllocEnv(env);
}

// ORK_keyadjust gives the key back in the form the file stores it, through a
// server as locally.
TEST_F(RemoteServer, KeyAdjustGivesTheAdjustedKeyBack) {
    f1::FilePlan plan;
    plan.maxDataLength = 20;
    plan.primaryKeyLength = 8;
    plan.segments.push_back({0, 0xFF, 0, 8});
    plan.segments.push_back({1, 1, 0, 6, false, 0x0002}); // upper-case
    const std::string path = dir_.File("fold.dat");
    ASSERT_EQ("", f1::CreateFormat1File(path, plan));
    const ORK_HANDLE local = ORK_open(path.c_str());
    const ORK_ENV env = ORK_AllocEnv();
    const std::string name = RemoteName(path);
    for (const int32_t flags : {0, 0x4}) {
        SCOPED_TRACE(flags);
        const ORK_HANDLE h = ORK_OpenExt(env, name.c_str(), nullptr, 0, flags, nullptr);
        ASSERT_GT(h, 0);
        char wanted[8] = "smith", key[8] = "smith";
        ASSERT_EQ(0, ORK_keyadjust(local, wanted, 6, 2));
        ASSERT_STREQ("SMITH", wanted);
        EXPECT_EQ(0, ORK_keyadjust(h, key, 6, 2));
        EXPECT_STREQ(wanted, key);
        // A refused call leaves the key as it was.
        EXPECT_EQ(-1, ORK_keyadjust(h, key, 300, 2));
        ORK_close(h);
    }
    ORK_close(local);
    ORK_DeAllocEnv(env);
}

// The statistics line at the end of a real connection: its frames and their
// bytes, length prefixes included, the handle's close and the release last.
TEST_F(RemoteServer, TheStatisticsLineCountsTheConnection) {
    const std::string stats = dir_.File("stats.txt");
    SetVariable("ORX_STAT_FILE", stats.c_str());
    const ORK_ENV env = ORK_AllocEnv();
    const std::string name = RemoteName(MakeFile("counted.dat", 3));
    const ORK_HANDLE h = ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, nullptr);
    ClearVariable("ORX_STAT_FILE");
    ASSERT_GT(h, 0);
    EXPECT_EQ(0, ORK_seek(h, "K0000002", 8, 0));
    const remote::Connection &c = ConnectionOf(env);
    // Close and release: 9 bytes each way out (prefix, opcode, a number),
    // 8 back (prefix, result).
    const long sent = c.requestsSent() + 2, received = c.repliesReceived() + 2;
    const long sentBytes = c.bytesSent() + 18, receivedBytes = c.bytesReceived() + 16;
    ORK_DeAllocEnv(env);
    char wanted[200];
    std::snprintf(wanted, sizeof wanted, "sent: %ld recv: %ld sent_b: %ld recv_b: %ld\n", sent, received, sentBytes,
                  receivedBytes);
    std::string written = FileContents(stats);
    written.erase(std::remove(written.begin(), written.end(), '\r'), written.end());
    EXPECT_EQ(wanted, written);
}

TEST_F(RemoteServer, AHandleClosedInATransactionStaysOpenOnTheServerUntilItEnds) {
    const ORK_ENV env = ORK_AllocEnv();
    const std::string path = MakeFile("tx.dat", 0);
    const std::string name = RemoteName(path);
    const ORK_HANDLE h = ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    ASSERT_EQ(0, ORK_BeginTX(env));
    EXPECT_EQ(-ORK_ERR_BEGIN_IN_TRANSACTION, ORK_BeginTX(env));
    EXPECT_EQ(0, ORK_insert(h, "in tx", 5, "K0000001", 8));
    EXPECT_EQ(0, ORK_close(h));
    remote::Connection &c = ConnectionOf(env);
    const long requests = c.requestsSent();
    EXPECT_EQ(0, ORK_RollbackTX(env));
    EXPECT_EQ(requests + 2, c.requestsSent()) << "the rollback, then the close";
    // Rolled back on the server.
    const ORK_HANDLE local = ORK_open(path.c_str());
    EXPECT_EQ(-1, ORK_seek(local, "K0000001", 8, 0));
    ORK_close(local);
    EXPECT_EQ(-ORK_ERR_NO_TRANSACTION, ORK_CommitTX(env));
    ORK_DeAllocEnv(env);
}

TEST_F(RemoteServer, AServerThatDiesFailsTheCallsAndANewEnvironmentReconnects) {
    if (server_->External())
        GTEST_SKIP() << "the run's own server stays up for the other tests";
    const std::string path = MakeFile("dies.dat", 200);
    const ORK_ENV env = ORK_AllocEnv();
    const std::string name = RemoteName(path);
    const ORK_HANDLE h = ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h, 0);
    EXPECT_EQ(0, ORK_seek(h, "K0000001", 8, 0));
    server_->Stop();
    EXPECT_EQ(-1, ORK_seek(h, "K0000002", 8, 0));
    EXPECT_EQ(ORK_ERR_NETWORK, ORK_geterrno(h));
    EXPECT_EQ("error 43", ReadRecord(h, ORK_READ_NEXT));
    int32_t error = 0;
    EXPECT_EQ(-1, ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, &error));
    EXPECT_EQ(ORK_ERR_NETWORK, error);
    ORK_DeAllocEnv(env);

    StartServer();
    const ORK_ENV fresh = ORK_AllocEnv();
    const std::string again = RemoteName(path);
    const ORK_HANDLE h2 = ORK_OpenExt(fresh, again.c_str(), nullptr, 0, 0, nullptr);
    ASSERT_GT(h2, 0);
    EXPECT_EQ(0, ORK_seek(h2, "K0000002", 8, 0));
    ORK_DeAllocEnv(fresh);
}

TEST_F(RemoteServer, NamesThatReachNoServerFailWithTheNetworkError) {
    const std::string port = std::to_string(server_->port());
    const char *path = "]/x.dat";
    const std::string names[] = {
        "[rmt:127.0.0.1;]/x.dat",                 // port 0
        "[rmt:127.0.0.1" + std::string(path),     // no ";"
        "[rmt:127.0.0.1;" + port,                 // no "]"
        "[rmt:" + std::string(256, 'h') + ";" + port + path, // host too long
        "[rmt:127.0.0.1;0" + port + "9]/x.dat",   // port text too long
        "[rmt:127.0.0.1;" + std::to_string(FreePort()) + path,
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        const ORK_ENV env = ORK_AllocEnv();
        int32_t error = 0;
        EXPECT_EQ(-1, ORK_OpenExt(env, name.c_str(), nullptr, 0, 0, &error));
        EXPECT_EQ(ORK_ERR_NETWORK, error);
        ORK_DeAllocEnv(env);
    }
    // A name with a port text of five characters that stops at a non-digit
    // reaches the server; a second name with another host uses the same
    // connection.
    const ORK_ENV env = ORK_AllocEnv();
    const std::string first = RemoteName(MakeFile("names.dat", 1));
    const std::string second = "[rmt:elsewhere.invalid;1]" + first.substr(first.find(']') + 1);
    const ORK_HANDLE a = ORK_OpenExt(env, first.c_str(), nullptr, 0, 0, nullptr);
    const ORK_HANDLE b = ORK_OpenExt(env, second.c_str(), nullptr, 0, 0, nullptr);
    EXPECT_GT(a, 0);
    EXPECT_GT(b, 0);
    EXPECT_EQ(server_->port(), ORGetEnvMode(env, ORK_ENV_SERVER_PORT));
    EXPECT_EQ(ORK_LIBRARY_VERSION, ORGetEnvMode(env, ORK_ENV_SERVER_VERSION));
    ORK_DeAllocEnv(env);
}

// The catalog of a remote dictionary is made on the server and fetched over
// the wire; a server's file is described by its server.
TEST_F(RemoteServer, CatalogCallsOnRemoteSourcesGoToTheServer) {
    for (const char *name : {"sales.ini", "order_columns.ini", "orders.dat", "customers.dat"})
        ASSERT_TRUE(std::filesystem::copy_file(std::string(ORXIO_SAMPLES_DIR) + "/dictionary/" + name, dir_.File(name)));
    const ORK_ENV env = ORK_AllocEnv();
    const ORK_CATALOG area = ORRequestHandle(env);
    int32_t count = -1;
    ASSERT_EQ(1, ORGetTables(area, RemoteName(dir_.File("sales.ini")).c_str(), "", "", 0, &count));
    EXPECT_EQ(2, count);
    std::vector<std::string> tables;
    OR_TABLE_INFO table{};
    while (ORFetchTable(area, &table) == 1)
        tables.push_back(table.name);
    EXPECT_EQ((std::vector<std::string>{"CUSTOMERS", "ORDERS"}), tables);
    ASSERT_EQ(1, ORGetColumns(area, RemoteName(dir_.File("sales.ini")).c_str(), "", "ORDERS", "", &count));
    OR_COLUMN_INFO column{};
    ASSERT_EQ(1, ORFetchColumn(area, &column));
    EXPECT_GT(count, 1);
    EXPECT_STRNE("", column.name);
    // A source that names no server reachable gives nothing.
    EXPECT_EQ(0, ORGetTables(area, ("[rmt:127.0.0.1;" + std::to_string(FreePort()) + "]/x.ini").c_str(), "", "", 0,
                             &count));
    ORFreeHandle(area);

    const std::string file = RemoteName(MakeFile("described.dat", 3));
    const ORK_HANDLE h = ORK_OpenExt(env, file.c_str(), nullptr, 0, 0, nullptr);
    OR_FILE_INFO info{};
    ASSERT_EQ(1, ORDescribeFile(h, &info));
    EXPECT_EQ(OR_FORMAT_KEYED, info.format);
    EXPECT_EQ(3, info.records);
    EXPECT_EQ(1, info.keys);
    int32_t keys = 1, segments = 0;
    OR_KEY_INFO key[1] = {};
    OR_SEGMENT_INFO segment[1] = {};
    ASSERT_NE(0, ORDescribeIndex(h, 0, &keys, &segments, key, segment));
    EXPECT_EQ(1, keys);
    EXPECT_EQ(1, segments);
    EXPECT_EQ(8, key[0].length);
    EXPECT_EQ(8, segment[0].length);
    ORK_DeAllocEnv(env);
}

// The runtime's table: the same search and file mode answered here for a
// local name and by the server for its remote name.
TEST_F(RemoteServer, TheCallbackTableAnswersLocallyAndOnTheServer) {
    MakeFile("b.dat", 1);
    MakeFile("a.dat", 1);
    dir_.Write("notes.txt", "x");
    const ORK_ENV env = ORK_AllocEnv();
    for (const std::string &pattern : {dir_.File("*.DAT"), RemoteName(dir_.File("*.dat"))}) {
        SCOPED_TRACE(pattern);
        char name[ORK_CALLBACK_NAME_ROOM] = {};
        const intptr_t search = ork_callback.findFirst(env, pattern.c_str(), name);
        ASSERT_NE(-1, search);
        ASSERT_NE(0, search);
        std::vector<std::string> names{name};
        while (ork_callback.findNext(env, search, name) == 1)
            names.push_back(name);
        EXPECT_EQ((std::vector<std::string>{"a.dat", "b.dat"}), names);
        EXPECT_EQ(1, ork_callback.findClose(env, search));
        EXPECT_EQ(-1, ork_callback.findFirst(env, (pattern + "x").c_str(), name)) << "nothing matches";
    }
    const int32_t local = ork_callback.fileMode(env, dir_.File("a.dat").c_str());
    EXPECT_NE(0, local);
    // A server of the other system answers its own permission bits; the
    // kind of file (the bits above them) is the same everywhere.
    const int32_t compared = server_->OtherSystem() ? 0xF000 : -1;
    EXPECT_EQ(local & compared, ork_callback.fileMode(env, RemoteName(dir_.File("a.dat")).c_str()) & compared);
    EXPECT_EQ(0, ork_callback.fileMode(env, dir_.File("none.dat").c_str()));
    EXPECT_EQ(-1, ork_callback.fileMode(env, RemoteName(dir_.File("none.dat")).c_str()));
    ORK_DeAllocEnv(env);
}

} // namespace
} // namespace orx::test
