// Writing format-2 files through the public functions: inserts, updates,
// writes and removals against a model of the records, records of several
// pieces, the uniqueness check before anything changes, transactions, and
// failed writes of the commit that leave the last committed file behind.
// Every file written passes the independent verifier.
#include "helpers/fault_io.h"
#include "helpers/temp_dir.h"
#include "helpers/verifier.h"

#include "platform/files.h"

#include <orxio/orxio.h>

#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <map>

namespace orx::test {
namespace {

// one_key_4k: key 0 over a 10-byte key area, at most 120 data bytes a piece.
constexpr size_t kKeyArea = 10;

class Format2Writes : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.Write("file.dat", FileContents(TestDataDir() + "/fixtures/format2/one_key_4k.dat"));
        env = ORK_AllocEnv();
        Open();
        // The model starts as the fixture is.
        ORK_seek(h, "", 0, 1);
        for (std::string record = Read(ORK_READ_SAME); record.rfind("error", 0) != 0; record = Read(ORK_READ_NEXT))
            model[record.substr(0, kKeyArea)] = record;
    }
    void TearDown() override { ORK_DeAllocEnv(env); }

    void Open() {
        int32_t error = 0;
        h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
        ASSERT_GT(h, 0) << error;
    }
    void Reopen() {
        ORK_close(h);
        Open();
    }

    std::string Read(int32_t mode) {
        std::vector<char> buffer(70000);
        const int32_t n = ORK_read(h, buffer.data(), static_cast<int32_t>(buffer.size()), mode);
        return n < 0 ? "error " + std::to_string(ORK_geterrno(h)) : std::string(buffer.data(), static_cast<size_t>(n));
    }

    static std::string Padded(const std::string &key) { return key + std::string(kKeyArea - key.size(), '\0'); }

    int32_t Write(int32_t mode, const std::string &key, const std::string &data) {
        const int32_t result = ORK_ExtWrite(h, data.data(), static_cast<int32_t>(data.size()), key.data(),
                                            static_cast<int32_t>(key.size()), mode, 0);
        if (result == 0)
            model[Padded(key)] = Padded(key) + data;
        return result;
    }
    int32_t Remove(const std::string &key) {
        const int32_t result = ORK_remove(h, key.data(), static_cast<int32_t>(key.size()));
        if (result == 0)
            model.erase(Padded(key));
        return result;
    }

    // The file reads as the model, both ways, and the verifier finds it sound.
    void ExpectModel(const std::string &when) {
        std::vector<std::string> records;
        ORK_seek(h, "", 0, 1);
        for (std::string record = Read(ORK_READ_SAME); record.rfind("error", 0) != 0; record = Read(ORK_READ_NEXT))
            records.push_back(record);
        std::vector<std::string> expected;
        for (auto &entry : model)
            expected.push_back(entry.second);
        ASSERT_EQ(expected, records) << when;
        for (size_t i = records.size(); i-- > 1;)
            ASSERT_EQ(records[i - 1], Read(ORK_READ_PREVIOUS)) << when;
        ORK_close(h);
        EXPECT_EQ("clean", VerifyFormat2(path)) << when;
        Open();
    }

    TempDir dir;
    std::string path;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0;
    std::map<std::string, std::string> model;
};

TEST_F(Format2Writes, InsertUpdateWriteRemoveAgainstTheModel) {
    for (int i = 0; i < 200; ++i) {
        const std::string key = "NEW" + std::to_string(1000 + i * 7 % 200);
        // Every fifth record takes several pieces.
        const std::string data = std::string(i % 5 == 0 ? 300 + i : 20 + i % 50, static_cast<char>('a' + i % 26));
        ASSERT_EQ(0, Write(ORK_WRITE_INSERT, key, data)) << i << " error " << ORK_geterrno(h);
    }
    ExpectModel("after inserts");
    for (int i = 0; i < 200; i += 3)
        ASSERT_EQ(0, Write(ORK_WRITE_UPDATE, "NEW" + std::to_string(1000 + i), std::string(i % 2 ? 500 : 5, 'u')));
    for (int i = 0; i < 200; i += 4)
        ASSERT_EQ(0, Write(ORK_WRITE_ANY, "NEW" + std::to_string(1000 + i), "written " + std::to_string(i)));
    ExpectModel("after updates");
    for (int i = 0; i < 200; i += 2)
        ASSERT_EQ(0, Remove("NEW" + std::to_string(1000 + i))) << i << " error " << ORK_geterrno(h);
    ExpectModel("after removals");
    Reopen();
    ExpectModel("reopened");
}

TEST_F(Format2Writes, RefusedWritesChangeNothing) {
    const std::string existing = model.begin()->first;
    std::string key = existing;
    key.erase(key.find_last_not_of('\0') + 1);
    EXPECT_EQ(-1, Write(ORK_WRITE_INSERT, key, "again"));
    EXPECT_EQ(26, ORK_geterrno(h));
    EXPECT_EQ(-1, Write(ORK_WRITE_UPDATE, "MISSING", "x"));
    EXPECT_EQ(3, ORK_geterrno(h));
    EXPECT_EQ(-1, Remove("MISSING"));
    EXPECT_EQ(3, ORK_geterrno(h));
    EXPECT_EQ(-1, ORK_ExtWrite(h, "x", 1, "TOOLONGKEY1", 11, ORK_WRITE_INSERT, 0));
    EXPECT_EQ(12, ORK_geterrno(h));
    ExpectModel("after refusals");
}

TEST_F(Format2Writes, TransactionsCommitAndRollBack) {
    ASSERT_EQ(0, ORK_BeginTX(env));
    ASSERT_EQ(0, ORK_insert(h, "gone", 4, "TX1", 3));
    ASSERT_EQ(0, ORK_insert(h, "gone", 4, "TX2", 3));
    ASSERT_EQ(0, ORK_RollbackTX(env));
    ExpectModel("after rollback");
    ASSERT_EQ(0, ORK_BeginTX(env));
    ASSERT_EQ(0, Write(ORK_WRITE_INSERT, "TX3", "kept"));
    EXPECT_EQ(-1, Write(ORK_WRITE_INSERT, "TX3", "twice")); // fails alone
    ASSERT_EQ(0, Write(ORK_WRITE_INSERT, "TX4", "kept too"));
    ASSERT_EQ(0, ORK_CommitTX(env));
    ExpectModel("after commit");
}

// Inside a transaction the file grows by a zero block for each new block: a
// long record whose growth fails at each write in turn has by then changed
// blocks the transaction's earlier insert changed too (or, as an update of
// that record, the record itself). The failed write goes back alone; what
// came before and after it in the transaction stays.
TEST_F(Format2Writes, AFailedWriteInsideATransactionTakesBackOnlyItself) {
    struct Case {
        const char *failing; // the key the long write goes to: "B" new, "A" the earlier insert's
        int32_t mode;
    };
    for (const Case c : {Case{"B", ORK_WRITE_INSERT}, Case{"A", ORK_WRITE_UPDATE}}) {
        for (int n = 1;; ++n) {
            const std::string tag = std::string(c.failing) + std::to_string(n);
            SCOPED_TRACE(tag);
            ASSERT_EQ(0, ORK_BeginTX(env));
            ASSERT_EQ(0, Write(ORK_WRITE_INSERT, "A" + tag, std::string(200, 'a')));
            const std::string failingKey = c.failing + tag;
            bool fired;
            int32_t result;
            {
                FaultyWrites faulty(WriteFault::Fail, n);
                result = ORK_ExtWrite(h, std::string(20000, 'b').data(), 20000, failingKey.data(),
                                      static_cast<int32_t>(failingKey.size()), c.mode, 0);
                fired = faulty.fired();
            }
            if (!fired) {
                ASSERT_EQ(0, ORK_RollbackTX(env));
                model.erase(Padded("A" + tag));
                ExpectModel("rolled back");
                EXPECT_GT(n, 1) << "the long record grows the file";
                break;
            }
            ASSERT_EQ(-1, result) << "write " << n;
            EXPECT_GT(ORK_geterrno(h), 0);
            ASSERT_EQ(0, Write(ORK_WRITE_INSERT, "C" + tag, std::string(300, 'c'))) << ORK_geterrno(h);
            ASSERT_EQ(0, ORK_CommitTX(env)) << ORK_geterrno(h);
            ExpectModel("write " + std::to_string(n) + " failed");
            // No first piece of the failed record is left behind.
            ORK_seek(h, nullptr, 0, -1000);
            size_t stored = 0;
            while (Read(ORK_READ_NEXT).rfind("error", 0) != 0)
                ++stored;
            ASSERT_EQ(model.size(), stored) << "write " << n << " failed";
        }
    }
}

// Every write of a commit fails in turn: the call fails with an error number
// and the file still holds what the last commit left.
TEST_F(Format2Writes, AFailedWriteLeavesTheLastCommit) {
    for (WriteFault fault : {WriteFault::Fail, WriteFault::Short}) {
        for (int n = 1;; ++n) {
            const std::string key = "F" + std::to_string(n) + (fault == WriteFault::Fail ? "a" : "b");
            bool fired;
            int32_t result;
            {
                FaultyWrites faulty(fault, n);
                result = Write(ORK_WRITE_INSERT, key, std::string(400, 'f')); // several pieces and blocks
                fired = faulty.fired();
            }
            if (!fired) {
                ASSERT_EQ(0, result);
                EXPECT_GT(n, 4) << "pieces, node, map and header each take a write";
                break;
            }
            ASSERT_EQ(-1, result) << "write " << n;
            EXPECT_GT(ORK_geterrno(h), 0);
            ExpectModel("write " + std::to_string(n) + " failed");
        }
    }
    ExpectModel("at the end");
}

// The file I/O of a scope as a list of events: "W" and the offset for a
// write, "F" for a flush; a flush can be made to fail.
class RecordedIo {
  public:
    explicit RecordedIo(bool failFlush = false) {
        state() = State{platform::SystemFileIo(), {}, failFlush};
        platform::FileIo io = platform::SystemFileIo();
        io.writeAt = [](int fd, int64_t offset, const void *buffer, size_t length) {
            state().events.push_back({'W', offset});
            return state().system.writeAt(fd, offset, buffer, length);
        };
        io.flush = [](int fd) {
            state().events.push_back({'F', 0});
            return !state().failFlush && state().system.flush(fd);
        };
        platform::ReplaceFileIo(io);
    }
    ~RecordedIo() { platform::ReplaceFileIo(state().system); }
    const std::vector<std::pair<char, int64_t>> &events() const { return state().events; }

  private:
    struct State {
        platform::FileIo system;
        std::vector<std::pair<char, int64_t>> events;
        bool failFlush = false;
    };
    static State &state() {
        static State s;
        return s;
    }
};

// Durable commits flush the blocks and maps before the header (the writes
// within block 0) and the header after it; by default nothing is flushed.
TEST_F(Format2Writes, DurableCommitsFlushAroundTheHeader) {
    constexpr int64_t kHeaderBlock = 4096;
    {
        RecordedIo io;
        ASSERT_EQ(0, Write(ORK_WRITE_INSERT, "PLAIN", std::string(300, 'p')));
        for (const auto &event : io.events())
            EXPECT_EQ('W', event.first) << "a commit that is not durable flushes nothing";
    }
    EXPECT_EQ(0, ORK_DurableCommits(env, 1));
    EXPECT_EQ(ORK_MODE_REFUSED, ORK_DurableCommits(env, 2));
    for (const std::string key : {"DURABLE", "PLAIN"}) { // an insert, and an update that moves pieces
        RecordedIo io;
        ASSERT_EQ(0, Write(ORK_WRITE_ANY, key, std::string(500, 'd')));
        std::string order; // B: a block or map write, H: a header write, F: a flush
        for (const auto &[kind, offset] : io.events())
            order += kind == 'F' ? 'F' : offset < kHeaderBlock ? 'H' : 'B';
        const size_t header = order.find('H');
        ASSERT_NE(std::string::npos, header) << order;
        EXPECT_EQ(std::string::npos, order.find('B', header)) << order;
        EXPECT_EQ('F', order[header - 1]) << order;
        EXPECT_EQ('F', order.back()) << order;
    }
    {
        // A flush that fails before the header leaves the last commit.
        RecordedIo io(true);
        EXPECT_EQ(-1, ORK_insert(h, "lost", 4, "FLUSHFAIL", 9));
        EXPECT_EQ(19, ORK_geterrno(h));
    }
    EXPECT_EQ(1, ORK_DurableCommits(env, 0));
    ExpectModel("after a failed flush");
}

} // namespace
} // namespace orx::test

namespace orx::test {
namespace {

// The fixture with alternate keys: key 1 unique on field 1 folded to upper
// case, key 2 on field 2, key 3 on field 3 leaving blank values out.
class Format2AlternateKeys : public ::testing::Test {
  protected:
    void SetUp() override {
        path = dir.Write("alt.dat", FileContents(TestDataDir() + "/fixtures/format2/altkeys.dat"));
        env = ORK_AllocEnv();
        int32_t error = 0;
        h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
        ASSERT_GT(h, 0) << error;
    }
    void TearDown() override { ORK_DeAllocEnv(env); }

    int32_t Insert(const std::string &key, const std::string &data) {
        return ORK_insert(h, data.data(), static_cast<int32_t>(data.size()), key.data(), static_cast<int32_t>(key.size()));
    }
    std::string Found(const std::string &value, int key) {
        if (ORK_seek(h, value.data(), static_cast<int32_t>(value.size()), key) != 0)
            return "error " + std::to_string(ORK_geterrno(h));
        char buffer[200];
        const int32_t n = ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME);
        return n < 0 ? "error" : std::string(buffer, static_cast<size_t>(n));
    }
    std::string Verified() {
        ORK_close(h);
        h = 0;
        return VerifyFormat2(path);
    }

    TempDir dir;
    std::string path;
    ORK_ENV env = 0;
    ORK_HANDLE h = 0;
};

TEST_F(Format2AlternateKeys, EveryKeyFollowsItsRecords) {
    ASSERT_EQ(0, Insert("G0001", "zebra;YEL;qq"));
    EXPECT_EQ("G0001zebra;YEL;qq", Found("ZEBRA", 2));
    EXPECT_EQ("G0001zebra;YEL;qq", Found("YEL", 3));
    // The unique key refuses a value it holds, whatever the case, before
    // anything is stored.
    EXPECT_EQ(-1, Insert("G0002", "Zebra;PNK;rr"));
    EXPECT_EQ(26, ORK_geterrno(h));
    EXPECT_EQ("error 3", Found("G0002", 1));
    EXPECT_EQ("error 3", Found("PNK", 3));
    // An update moves the entries whose values change; a blank field 3
    // leaves the record out of key 4.
    ASSERT_EQ(0, ORK_update(h, "okapi;YEL;    ", 14, "G0001", 5));
    EXPECT_EQ("error 3", Found("ZEBRA", 2));
    EXPECT_EQ("G0001okapi;YEL;    ", Found("OKAPI", 2));
    ORK_seek(h, "", 0, 4);
    char buffer[200];
    for (int32_t n; (n = ORK_read(h, buffer, sizeof buffer, ORK_READ_NEXT)) > 0;)
        EXPECT_NE("G0001", std::string(buffer, 5));
    ASSERT_EQ(0, ORK_remove(h, "E0004", 5));
    EXPECT_EQ("error 3", Found("ADAMS", 2));
    uint8_t folded[8] = {'a', 'd', 'a', 'm', 's'};
    ASSERT_EQ(0, ORK_keyadjust(h, folded, 5, 2));
    EXPECT_EQ("ADAMS", std::string(reinterpret_cast<char *>(folded), 5));
    EXPECT_EQ("clean", Verified());
}

// A second environment has its own file control block: it sees what the
// first committed, its header tables and cache refreshed at its next call.
TEST_F(Format2AlternateKeys, AnotherOpenSeesCommittedChanges) {
    ORK_ENV other = ORK_AllocEnv();
    int32_t error = 0;
    ORK_HANDLE reader = ORK_OpenExt(other, path.c_str(), nullptr, 0, ORK_OPEN_READONLY, &error);
    ASSERT_GT(reader, 0) << error;
    char buffer[200];
    ASSERT_GT(ORK_read(reader, buffer, sizeof buffer, ORK_READ_NEXT), 0); // its cache holds the tree
    for (int i = 0; i < 60; ++i)
        ASSERT_EQ(0, Insert("H" + std::to_string(1000 + i), "name" + std::to_string(i) + "x;QQQ;w"));
    ASSERT_EQ(0, ORK_seek(reader, "NAME59X", 7, 2));
    const int32_t n = ORK_read(reader, buffer, sizeof buffer, ORK_READ_SAME);
    EXPECT_EQ("H1059name59x;QQQ;w", std::string(buffer, static_cast<size_t>(std::max(n, 0))));
    ORK_DeAllocEnv(other);
    EXPECT_EQ("clean", Verified());
}

} // namespace
} // namespace orx::test

namespace orx::test {
namespace {

// Key 1 numbers new records: field 1, six zero-filled digits, counter at 7.
TEST(Format2Numbering, EmptyNumbersTakeTheNextSequenceNumber) {
    TempDir dir;
    const std::string path =
        dir.Write("numbered.dat", FileContents(std::string(ORXIO_TEST_DATA_DIR) + "/format2/data/numbered.dat"));
    ORK_ENV env = ORK_AllocEnv();
    int32_t error = 0;
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
    ASSERT_GT(h, 0) << error;
    auto read = [&](const char *key) {
        char buffer[100];
        if (ORK_seek(h, key, static_cast<int32_t>(std::strlen(key)), 1) != 0)
            return std::string("missing");
        const int32_t n = ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME);
        return std::string(buffer + 6, static_cast<size_t>(std::max(n - 6, 0)));
    };
    ASSERT_EQ(0, ORK_insert(h, ",second", 7, "B2", 2));
    EXPECT_EQ("000008,second", read("B2")) << "an empty field is widened";
    ASSERT_EQ(0, ORK_insert(h, "000000,third", 12, "C3", 2));
    EXPECT_EQ("000009,third", read("C3"));
    ASSERT_EQ(0, ORK_insert(h, "000050,own", 10, "D4", 2)); // raises the counter
    ASSERT_EQ(0, ORK_insert(h, ",next", 5, "E5", 2));
    EXPECT_EQ("000051,next", read("E5"));
    // Only a pure insert fills a number in.
    EXPECT_EQ(-1, ORK_write(h, ",any", 4, "F6", 2));
    EXPECT_EQ(3, ORK_geterrno(h));
    EXPECT_EQ("missing", read("F6"));
    ORK_DeAllocEnv(env);
    EXPECT_EQ("clean", VerifyFormat2(path));
}

} // namespace
} // namespace orx::test

namespace orx::test {
namespace {

std::string DictRecord(ORK_HANDLE h, int index) {
    char buffer[300];
    const int32_t n = ORK_dict(h, index, buffer, sizeof buffer);
    return n < 0 ? "error " + std::to_string(ORK_geterrno(h)) : std::string(buffer, static_cast<size_t>(n));
}

// The dictionary chain: records appended, replaced in place and by longer
// ones that move, the password entry behind them still found.
TEST(Format2Dictionary, RecordsAreAddedAndReplaced) {
    TempDir dir;
    const std::string path = dir.Write("dict.dat", FileContents(TestDataDir() + "/fixtures/format2/dictionary.dat"));
    ORK_ENV env = ORK_AllocEnv();
    int32_t error = 0;
    ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), "ORVALLE", 7, 0, &error);
    ASSERT_GT(h, 0) << error;
    const std::string head = DictRecord(h, 0);
    ASSERT_EQ(0, ORK_dict_add(h, 2, "third record", 12));
    EXPECT_EQ("third record", DictRecord(h, 2));
    ASSERT_EQ(0, ORK_dict_add(h, 2, "THIRD RECORD", 12)); // the same length: in place
    const std::string longer = head + std::string(200, '+');
    ASSERT_EQ(0, ORK_dict_add(h, 0, longer.data(), static_cast<int32_t>(longer.size())));
    EXPECT_EQ(-1, ORK_dict_add(h, 5, "far", 3));
    EXPECT_EQ(4, ORK_geterrno(h));
    EXPECT_EQ(longer, DictRecord(h, 0));
    EXPECT_EQ("THIRD RECORD", DictRecord(h, 2));
    EXPECT_EQ("error 3", DictRecord(h, 3));
    ORK_DeAllocEnv(env);
    EXPECT_EQ("clean", VerifyFormat2(path));

    // Reopened: the password entry still opens it for writing.
    env = ORK_AllocEnv();
    h = ORK_OpenExt(env, path.c_str(), "ORVALLE", 7, 0, &error);
    ASSERT_GT(h, 0) << error;
    EXPECT_EQ(longer, DictRecord(h, 0));
    EXPECT_EQ(0, ORK_insert(h, "row", 3, "9999", 4)) << ORK_geterrno(h);
    ORK_DeAllocEnv(env);
    EXPECT_EQ("clean", VerifyFormat2(path));
}

} // namespace
} // namespace orx::test

namespace orx::test {
namespace {

class Format2WriteModes : public ::testing::Test {
  protected:
    void SetUp() override { env = ORK_AllocEnv(); }
    void TearDown() override { ORK_DeAllocEnv(env); }
    ORK_HANDLE Open(const std::string &path) {
        int32_t error = 0;
        ORK_HANDLE h = ORK_OpenExt(env, path.c_str(), nullptr, 0, 0, &error);
        EXPECT_GT(h, 0) << error;
        return h;
    }
    std::string Current(ORK_HANDLE h) {
        char buffer[200];
        const int32_t n = ORK_read(h, buffer, sizeof buffer, ORK_READ_SAME);
        return n < 0 ? "error " + std::to_string(ORK_geterrno(h)) : std::string(buffer, 10);
    }
    TempDir dir;
    ORK_ENV env = 0;
};

// Two opens in one environment share the file: what one writes, the other
// reads at once. Mode 0x04 leaves the writer's position where it was.
TEST_F(Format2WriteModes, SharedOpensAndTheKeptPosition) {
    const std::string path = dir.Write("f.dat", FileContents(TestDataDir() + "/fixtures/format2/one_key_4k.dat"));
    ORK_HANDLE writer = Open(path), reader = Open(path);
    ORK_seek(writer, "", 0, 1);
    const std::string first = Current(writer);
    ASSERT_EQ(0, ORK_ExtWrite(writer, "kept", 4, "AAA", 3, ORK_WRITE_INSERT | 0x04, 0));
    EXPECT_EQ(first, Current(writer));
    ASSERT_EQ(0, ORK_insert(writer, "moved", 5, "AAB", 3));
    EXPECT_EQ(std::string("AAB") + std::string(7, '\0'), Current(writer));
    ASSERT_EQ(0, ORK_seek(reader, "AAA", 3, 1));
    EXPECT_EQ(std::string("AAA") + std::string(7, '\0'), Current(reader));
    ORK_close(reader);
    ORK_close(writer);
    EXPECT_EQ("clean", VerifyFormat2(path));
}

// A file at its record limit (header offset 10, low word at 14) refuses a
// new record with error 24 and still takes replacements.
TEST_F(Format2WriteModes, TheRecordLimit) {
    std::string bytes = FileContents(TestDataDir() + "/fixtures/format2/one_key_4k.dat");
    bytes[17] = 62; // the fixture's 62 records
    const std::string path = dir.Write("full.dat", bytes);
    ORK_HANDLE h = Open(path);
    EXPECT_EQ(-1, ORK_insert(h, "more", 4, "ZZZ", 3));
    EXPECT_EQ(24, ORK_geterrno(h));
    ORK_seek(h, "", 0, 1);
    char record[200];
    ASSERT_GT(ORK_read(h, record, sizeof record, ORK_READ_SAME), 10);
    const int32_t keyLength = static_cast<int32_t>(std::find(record, record + 10, '\0') - record);
    EXPECT_EQ(0, ORK_write(h, "replaced", 8, record, keyLength)) << ORK_geterrno(h);
    ORK_close(h);
    EXPECT_EQ("clean", VerifyFormat2(path));
}

} // namespace
} // namespace orx::test
