// The I/O server's requests about its own folders (profile strings,
// directory searches, file status) and the catalog requests, each checked
// against what the library or the file system answers in the test's own
// process; and the opt-in settings that keep clients inside data folders
// and make them identify first.
#include "helpers/sample_dictionary.h"
#include "helpers/server_process.h"
#include "helpers/temp_dir.h"
#include "helpers/wire_client.h"

#include "format1/face.h"

#include <orxio/orxio.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace orx::test {
namespace {

// A reply read field by field.
struct Reply {
    // The payload member is declared before the reader, so it is constructed first and the reader
    // is built over the moved-in bytes. Swapping the two declarations would leave the reader
    // pointing at the vector before it holds the payload.
    explicit Reply(std::vector<uint8_t> bytes) : payload(std::move(bytes)), in(payload.data(), payload.size()) {}
    std::vector<uint8_t> payload;
    FrameReader in;
    // Reads the next string field and advances the reader, so successive calls return successive
    // fields of the reply.
    std::string Text() { return in.String(kAnyRoom); }
};

// A settings store for the server: the server key's values and its grants.
void WriteSettings(const std::string &file, const std::map<std::string, std::string> &values,
                   const std::map<std::string, std::string> &grants) {
    // Wraps a text in double quotes and puts a backslash before each backslash or quote, so a\b
    // becomes "a\\b" in the store.
    auto quoted = [](const std::string &text) {
        std::string out = "\"";
        for (char c : text)
            out += c == '\\' || c == '"' ? std::string("\\") + c : std::string(1, c);
        return out + "\"";
    };
    // The closing bracket is left off so the same text can open both the server key's section and
    // its Security subkey's section.
    const std::string key = "[HKEY_LOCAL_MACHINE\\Software\\Fennick Ltd.\\Orvalle ODBC Server";
    std::ofstream out(file, std::ios::binary);
    out << "REGEDIT4\r\n\r\n" << key << "]\r\n";
    for (const auto &[name, value] : values)
        out << quoted(name) << "=" << quoted(value) << "\r\n";
    // The Security subsection sets SecurityDefault to FALSE and is followed by the grants, one
    // quoted name and value per line.
    out << "\r\n" << key << "\\Security]\r\n\"SecurityDefault\"=\"FALSE\"\r\n";
    for (const auto &[name, value] : grants)
        out << quoted(name) << "=" << quoted(value) << "\r\n";
}

// SetUp prepares the data folder with the sample dictionary and an ini file. A test then creates
// any further files and calls Start, which writes the settings and launches the server; server_
// stays empty until Start runs.
class ServerRequests : public ::testing::Test {
  protected:
    void SetUp() override {
        data_ = dir_.File("data");
        ASSERT_TRUE(std::filesystem::create_directory(data_));
        ASSERT_EQ("", WriteSampleDictionary(data_));
        // Two sections with CRLF line ends; the profile-string checks read their names, keys and
        // values.
        std::ofstream(Data("app.ini"), std::ios::binary) << "[first]\r\nname=value\r\n[second]\r\nx=1\r\n";
    }
    // Each call rewrites settings.reg from the given values and grants before the server starts,
    // so a test that needs different settings passes them here.
    void Start(const std::map<std::string, std::string> &values = {},
               const std::map<std::string, std::string> &grants = {}) {
        const std::string settings = dir_.File("settings.reg");
        WriteSettings(settings, values, grants);
        server_ = std::make_unique<ServerProcess>(std::vector<std::string>{"-TIMEOUT:5"}, settings);
        ASSERT_TRUE(server_->Listening());
    }
    std::string Data(const std::string &name) const { return data_ + "/" + name; }

    TempDir dir_;
    std::string data_;
    std::unique_ptr<ServerProcess> server_;
};

TEST_F(ServerRequests, ProfileStringsDirectorySearchesAndFileStatus) {
    Start();
    Client client(server_->port());
    ASSERT_GT(client.AllocEnv(), 0);

    const struct {
        const char *what;
        std::string section, key, fallback;
        std::string expected; // the bytes of the reply's counted field, or none
    } profiles[] = {
        {"the section names", "", "", "", std::string("first\0second\0", 13)},
        {"the keys of a section", "first", "", "", std::string("name\0", 5)},
        {"a value", "FIRST", "name", "", "value"},
        {"a missing key's default", "first", "none", "fallback", "fallback"},
        {"a section text beyond the handler's room", std::string(200, 's'), "name", "", ""},
    };
    // Each reply starts with a count. The counted field is read only when the count is nonzero, so
    // the oversized section's empty answer is just a zero count.
    for (const auto &profile : profiles) {
        SCOPED_TRACE(profile.what);
        Reply reply(client.Call(ProfileStringRequest{kProfileString, profile.section, profile.key, profile.fallback, 0,
                                                     Data("app.ini")}));
        const int32_t count = reply.in.Int32();
        ASSERT_EQ(int32_t(profile.expected.size()), count);
        if (count != 0) {
            const uint8_t *bytes = nullptr;
            reply.in.Counted(kAnyRoom, &bytes);
            EXPECT_EQ(profile.expected, std::string(reinterpret_cast<const char *>(bytes), size_t(count)));
        }
    }

    // A search goes through the names in order and ends; its number is this
    // connection's alone.
    Reply first(client.Call(PathRequest{kFindFirst, Data("*.DAT")}));
    const int32_t search = first.in.Int32();
    ASSERT_NE(-1, search);
    std::vector<std::string> names{first.Text()};
    Client other(server_->port());
    other.AllocEnv();
    // The second connection gets 0 from FindNext and -1 from FindClose with the same number,
    // because search numbers belong to the connection that opened them.
    EXPECT_EQ(0, Client::Number(other.Call(NumbersRequest{kFindNext, {search, 0}})));
    EXPECT_EQ(-1, Client::Number(other.Call(NumbersRequest{kFindClose, {search, 0}})));
    // FindNext answers 1 with a name while names remain; any other first number ends the loop.
    for (;;) {
        Reply next(client.Call(NumbersRequest{kFindNext, {search, 0}}));
        if (next.in.Int32() != 1)
            break;
        names.push_back(next.Text());
    }
    // The pattern is upper case but the lower-case names come back, in this order, ending after
    // the third.
    EXPECT_EQ((std::vector<std::string>{"customers.dat", "orders.dat", "parts.dat"}), names);
    // The first close answers 1. Closing again answers -1 because the search is gone, and a
    // pattern with no match gives -1 at once.
    EXPECT_EQ(1, Client::Number(client.Call(NumbersRequest{kFindClose, {search, 0}})));
    EXPECT_EQ(-1, Client::Number(client.Call(NumbersRequest{kFindClose, {search, 0}})));
    EXPECT_EQ(-1, Client::Number(client.Call(PathRequest{kFindFirst, Data("*.none")})));

    const struct {
        std::string path;
        int32_t result;
        uint16_t kind; // the mode's file-kind bits
    } statuses[] = {{Data("orders.dat"), 0, 0x8000}, {data_, 0, 0x4000}, {Data("missing.dat"), -1, 0}};
    for (const auto &status : statuses) {
        SCOPED_TRACE(status.path);
        Reply reply(client.Call(PathRequest{kFileMode, status.path}));
        ASSERT_EQ(status.result, reply.in.Int32());
        if (status.result == 0) {
            // Only the top four bits of the mode are compared; the permission bits differ between
            // systems.
            EXPECT_EQ(status.kind, uint16_t(reply.in.Int16()) & 0xF000);
        }
        // Left() being zero shows the reply carried no fields beyond those read.
        EXPECT_EQ(0u, reply.in.Left());
    }
}

// The descriptions come back as the library gives them in this process,
// whatever counts the request names.
TEST_F(ServerRequests, DescriptionsOfAFileAndItsKeys) {
    const std::string file = Data("two_keys.dat");
    f1::FilePlan plan;
    plan.maxDataLength = 60;
    plan.primaryKeyLength = 8;
    // Three segments giving two keys: the first key has one 8-byte segment, the second has
    // segments of 4 and 2 bytes. This is why the description reports 2 keys and 3 segments.
    plan.segments = {{0, 0xFF, 0, 8}, {1, 1, 0, 4}, {1, 1, 6, 2}};
    ASSERT_EQ("", f1::CreateFormat1File(file, plan));
    Start();

    // The same file is opened read-only through the library in this process, and its answers are
    // the expected values for the server's replies.
    const ORK_ENV localEnv = ORK_AllocEnv();
    int32_t error = 0;
    const ORK_HANDLE local = ORK_OpenExt(localEnv, file.c_str(), nullptr, 0, ORK_OPEN_READONLY, &error);
    ASSERT_GT(local, 0);
    OR_FILE_INFO expectedFile{};
    ASSERT_EQ(1, ORDescribeFile(local, &expectedFile));

    Client client(server_->port());
    const ORK_ENV env = client.AllocEnv();
    const ORK_HANDLE h = client.Open(env, file, ORK_OPEN_READONLY);
    ASSERT_GT(h, 0);
    Reply described(client.Call(NumbersRequest{kDescribeFile, {h, 0}}));
    ASSERT_EQ(1, described.in.Int32());
    const FileDescription got = TakeFileDescription(described.in);
    // The whole OR_FILE_INFO is compared bytewise against the description's numbers, so both must
    // have the same size and layout.
    EXPECT_EQ(0, std::memcmp(&expectedFile, got.numbers.data(), sizeof got.numbers));
    EXPECT_EQ(expectedFile.separator, got.separator);
    EXPECT_EQ(2, got.numbers[10]); // keys
    EXPECT_EQ(3, got.numbers[12]); // segments

    const struct {
        int32_t firstKey, keyCount;
        bool withKeys, withSegments;
    } asks[] = {{0, 2, true, true}, {0, 1000000, true, true}, {1, 2, true, false}, {0, 2, false, true},
                {0, 0, true, true}};
    for (const auto &ask : asks) {
        SCOPED_TRACE(testing::Message() << ask.firstKey << " " << ask.keyCount);
        Reply reply(client.Call(
            DescribeIndexRequest{kDescribeIndex, h, ask.firstKey, ask.keyCount, 0, ask.withKeys, ask.withSegments}));
        ASSERT_EQ(1, reply.in.Int32());
        const IndexDescription index = TakeIndexDescription(reply.in, ask.firstKey, ask.withKeys, ask.withSegments);
        EXPECT_EQ(0u, reply.in.Left());

        // keyCount goes in as the ask and comes back as the library's answer, which is what the
        // server's key count is checked against.
        int32_t keyCount = ask.keyCount, segmentCount = 0;
        // Four entries give room for the file's two keys and three segments.
        OR_KEY_INFO keys[4]{};
        OR_SEGMENT_INFO segments[4]{};
        ASSERT_EQ(1, ORDescribeIndex(local, ask.firstKey, &keyCount, &segmentCount, keys, segments));
        EXPECT_EQ(keyCount, index.keyCount);
        EXPECT_EQ(segmentCount, index.segmentCount);
        // The key list starts at firstKey. For firstKey 1 and a returned keyCount of 2, one key is
        // listed; none are listed when keys were not asked for.
        ASSERT_EQ(ask.withKeys ? size_t(keyCount - ask.firstKey) : 0u, index.keys.size());
        for (size_t k = 0; k < index.keys.size(); ++k) {
            EXPECT_EQ(keys[k].length, index.keys[k].length);
            EXPECT_EQ(keys[k].segments, index.keys[k].segments);
            EXPECT_EQ(keys[k].name, index.keys[k].name);
        }
        ASSERT_EQ(ask.withSegments ? size_t(segmentCount) : 0u, index.segments.size());
        for (size_t s = 0; s < index.segments.size(); ++s) {
            EXPECT_EQ(segments[s].length, index.segments[s].length);
            EXPECT_EQ(segments[s].offset, index.segments[s].offset);
            EXPECT_EQ(segments[s].field, index.segments[s].field);
        }
    }
    // Releases the local environment along with the handle opened in it.
    ORK_DeAllocEnv(localEnv);
}

TEST_F(ServerRequests, TablesAndColumnsOfADictionary) {
    Start();
    Client client(server_->port());
    const ORK_ENV env = client.AllocEnv();
    // No list yet: nothing to fetch, and the work area's address stays here.
    EXPECT_EQ(0, Client::Number(client.Call(NumbersRequest{kFetchTable, {env, 0}})));
    EXPECT_EQ(-1, Client::Number(client.Call(NumbersRequest{kGetEnvMode, {env, ORK_ENV_CATALOG}})));

    // GetTables answers 1 and then the number of tables listed, here 2; the rows are then fetched
    // one at a time.
    Reply tables(client.Call(CatalogListRequest{kGetTables, env, {Data("sales.ini"), "", "", ""}, 0}));
    EXPECT_EQ(1, tables.in.Int32());
    EXPECT_EQ(2, tables.in.Int32());
    std::vector<std::string> names;
    // FetchTable answers 1 with a record while rows remain.
    for (;;) {
        Reply fetched(client.Call(NumbersRequest{kFetchTable, {env, 0}}));
        if (fetched.in.Int32() != 1)
            break;
        const TableRecord table = TakeTableRecord(fetched.in);
        EXPECT_EQ(0u, fetched.in.Left());
        names.push_back(table.texts[0]);
        if (names.size() == 1) {
            // The first table's third text holds the table file's name.
            EXPECT_NE(std::string::npos, table.texts[2].find("customers.dat")) << table.texts[2];
        }
    }
    EXPECT_EQ((std::vector<std::string>{"CUSTOMERS", "ORDERS"}), names);

    // The same columns as the library gives here, every field.
    const ORK_ENV localEnv = ORK_AllocEnv();
    // A catalog work area in the local environment, whose column list is fetched alongside the
    // server's.
    const ORK_CATALOG area = ORRequestHandle(localEnv);
    int32_t count = 0;
    ASSERT_EQ(1, ORGetColumns(area, Data("sales.ini").c_str(), "", "ORDERS", "", &count));
    Reply columns(client.Call(CatalogListRequest{kGetColumns, env, {Data("sales.ini"), "", "ORDERS", ""}, 0}));
    EXPECT_EQ(1, columns.in.Int32());
    EXPECT_EQ(count, columns.in.Int32());
    // The local list and the server's list are advanced together, so row i of each is compared
    // field by field.
    for (int32_t i = 0; i < count; ++i) {
        OR_COLUMN_INFO expected{};
        ASSERT_EQ(1, ORFetchColumn(area, &expected));
        Reply fetched(client.Call(NumbersRequest{kFetchColumn, {env, 0}}));
        ASSERT_EQ(1, fetched.in.Int32());
        const ColumnRecord column = TakeColumnRecord(fetched.in);
        EXPECT_EQ(expected.name, column.texts[0]);
        EXPECT_EQ(expected.formatMask, column.texts[1]);
        // The nine numbers arrive in this order in the record.
        EXPECT_EQ((std::array<int32_t, 9>{expected.field, expected.offset, expected.type, expected.format,
                                          expected.length, expected.decimals, expected.further, expected.pad,
                                          expected.separator}),
                  column.numbers);
        EXPECT_EQ(uint8_t(expected.compare), column.compare);
        EXPECT_EQ(expected.flags, column.flags);
    }
    // After the last column, a further fetch answers 0.
    EXPECT_EQ(0, Client::Number(client.Call(NumbersRequest{kFetchColumn, {env, 0}})));
    ORK_DeAllocEnv(localEnv);

    // Another connection reaches nothing of this one's lists.
    Client other(server_->port());
    other.AllocEnv();
    // The first connection's environment number used on another connection reaches no list, so the
    // fetch answers 0.
    EXPECT_EQ(0, Client::Number(other.Call(NumbersRequest{kFetchTable, {env, 0}})));
}

// With data folders set and grants enforced, a client reaches only files
// inside the folders, after identifying, and writes only with a grant that
// allows writing.
TEST_F(ServerRequests, DataRootsAndEnforcedGrants) {
#ifdef _WIN32
    GTEST_SKIP() << "the settings are written to a registry file here; the Windows server reads the system's registry";
#else
    // A second copy of the dictionary outside the data folder, plus a link inside the folder that
    // points at an outside file.
    const std::string outside = dir_.File("outside");
    ASSERT_TRUE(std::filesystem::create_directory(outside));
    ASSERT_EQ("", WriteSampleDictionary(outside));
    ASSERT_EQ(0, symlink((outside + "/orders.dat").c_str(), Data("link.dat").c_str()));
    // DataRoots is a semicolon-separated list, and its first entry names a folder that is never
    // created. The grants give every user read access and the writer read and write.
    Start({{"DataRoots", dir_.File("none") + ";" + data_}, {"EnforceGrants", "1"}, {"Bind", "127.0.0.1"}},
          {{"*/*", "[A][R][*][*]"}, {"writer/*", "[A][RW][*][*]"}});

    Client stranger(server_->port());
    const ORK_ENV strangerEnv = stranger.AllocEnv();
    // An open before identifying answers -1 with 33 as the following number.
    Reply refused(stranger.Call(OpenRequest{kOpen, strangerEnv, Data("orders.dat"), "", 0, 0}));
    EXPECT_EQ(-1, refused.in.Int32()) << "opened before identifying";
    EXPECT_EQ(33, refused.in.Int32());

    Client reader(server_->port());
    const ORK_ENV env = reader.AllocEnv();
    // Identify answers the rights as a 16-bit word: 0x0001 for the reader and 0x0003 for the
    // writer.
    const auto identify = [](Client &client, const std::string &user) {
        Reply rights(client.Call(IdentifyRequest{kIdentify, {user, "ACME", "", "d.ddf", "", "pc"}}));
        return rights.in.Int16();
    };
    EXPECT_EQ(0x0001, identify(reader, "reader"));
    const struct {
        std::string path;
        bool opens;
    } opens[] = {
        {Data("orders.dat"), true},
        {Data("../data/orders.dat"), true},
        {outside + "/orders.dat", false},
        {Data("../outside/orders.dat"), false},
        {Data("link.dat"), false},
        {"[rmt:127.0.0.1;1]" + Data("orders.dat"), false},
    };
    // A path that climbs out and back into the data folder opens. Outside files, the same file
    // reached through the link, and a remote name are refused with 33.
    for (const auto &open : opens) {
        SCOPED_TRACE(open.path);
        Reply reply(reader.Call(OpenRequest{kOpen, env, open.path, "", 0, 0}));
        const int32_t handle = reply.in.Int32();
        EXPECT_EQ(open.opens, handle > 0);
        if (!open.opens) {
            EXPECT_EQ(33, reply.in.Int32());
        }
    }
    // Requests about outside paths are refused too: FileMode and FindFirst with -1, and a profile
    // string or table list with 0.
    EXPECT_EQ(-1, Client::Number(reader.Call(PathRequest{kFileMode, outside + "/orders.dat"})));
    EXPECT_EQ(-1, Client::Number(reader.Call(PathRequest{kFindFirst, outside + "/*.dat"})));
    EXPECT_NE(-1, Client::Number(reader.Call(PathRequest{kFindFirst, data_ + "/*.dat"})));
    EXPECT_EQ(0, Client::Number(reader.Call(
                     ProfileStringRequest{kProfileString, "", "", "", 0, outside + "/sales.ini"})));
    EXPECT_EQ(0, Client::Number(reader.Call(CatalogListRequest{kGetTables, env, {outside + "/sales.ini"}, 0})));

    // A dictionary inside may name table files outside, by name or through a
    // link; a column request would open them, so it is refused. An empty
    // source stands for the list of the last request.
    std::ofstream(Data("escape.ini"), std::ios::binary)
        << "[*Tables*]\r\nINSIDE=customers.dat\r\nOUTSIDE=" << outside << "/customers.dat\r\nLINKED=link.dat\r\n"
        << "[INSIDE]\r\nCUSTNO=LEN=6\r\n[OUTSIDE]\r\nCUSTNO=LEN=6\r\n[LINKED]\r\nCUSTNO=LEN=6\r\n";
    // lists is the first number of the GetColumns reply: 1 when a column list was made, 0 when
    // refused.
    const struct {
        std::string source, table, file;
        int32_t lists;
    } columnRequests[] = {
        {Data("escape.ini"), "INSIDE", "", 1},
        {Data("escape.ini"), "OUTSIDE", "", 0},
        {Data("escape.ini"), "LINKED", "", 0},
        {Data("escape.ini"), "INSIDE", "../outside/customers.dat", 0},
        {"", "OUTSIDE", "", 0},
        {"", "INSIDE", "", 1},
    };
    for (const auto &request : columnRequests) {
        SCOPED_TRACE(request.source + " " + request.table + " " + request.file);
        Reply reply(reader.Call(CatalogListRequest{kGetColumns, env, {request.source, "", request.table, request.file}, 0}));
        EXPECT_EQ(request.lists, reply.in.Int32());
    }

    // The reader's handle is read-only; the writer's is not.
    const std::string record = "Nine|Paris|9", key = "000009";
    // Handle 0 here is a placeholder; each copy below sets the handle of the connection that sends
    // it.
    const WriteRequest write{kWrite, 0, Bytes(record.begin(), record.end()), Bytes(key.begin(), key.end()), 1, 0};
    const ORK_HANDLE readOnly = reader.Open(env, Data("customers.dat"));
    ASSERT_GT(readOnly, 0);
    WriteRequest refusedWrite = write;
    refusedWrite.handle = readOnly;
    // The reader holds only a read grant, so a write through its handle answers -1.
    EXPECT_EQ(-1, Client::Number(reader.Call(refusedWrite)));

    Client writer(server_->port());
    const ORK_ENV writerEnv = writer.AllocEnv();
    EXPECT_EQ(0x0003, identify(writer, "writer"));
    WriteRequest allowedWrite = write;
    allowedWrite.handle = writer.Open(writerEnv, Data("customers.dat"));
    ASSERT_GT(allowedWrite.handle, 0);
    EXPECT_EQ(0, Client::Number(writer.Call(allowedWrite)));
#endif
}

TEST_F(ServerRequests, AnAddressThatCannotBeBoundIsReported) {
#ifdef _WIN32
    GTEST_SKIP() << "the settings are written to a registry file here; the Windows server reads the system's registry";
#else
    // An unparsable Bind value must stop the server from listening and be reported on its error
    // output.
    const std::string settings = dir_.File("bad_bind.reg");
    WriteSettings(settings, {{"Bind", "not an address"}}, {});
    ServerProcess server({}, settings);
    // The server is stopped first so its whole error output can be read.
    EXPECT_FALSE(server.Listening());
    server.Stop();
    EXPECT_NE(server.ErrorOutput().find("Unable to open socket"), std::string::npos);
#endif
}

} // namespace
} // namespace orx::test
