// SQLite: a table clustered on the primary key (WITHOUT ROWID) and an index
// on the alternate key; write-ahead log, no syncs, default cache.
#include "engine.h"

#include <sqlite3.h>

#include <filesystem>

namespace orxbench {
namespace {

// Implements the benchmark Engine on SQLite. Each record's 100 data bytes are split into an 8-byte
// alt column, indexed for the alternate scan, and a rest column of the other 92 bytes, and the two
// are joined again when read. Create and Compact each point path_ at a fresh file, open it with
// the settings, and prepare all seven statements. Later calls bind, step and reset those same
// statements, so Prepare must follow every Open. Errors reach Fail through Failed, which appends
// SQLite's message for the connection.
constexpr int kRestLength = kDataLength - kAltKeyLength;

const char *const kSettings = "PRAGMA journal_mode=WAL;"
                              "PRAGMA synchronous=OFF;";
const char *const kSchema = "CREATE TABLE records(pk BLOB PRIMARY KEY, alt BLOB NOT NULL, rest BLOB NOT NULL) WITHOUT ROWID;"
                            "CREATE INDEX records_alt ON records(alt);";

// These index both kSql and statements_, and kStatements is their count.
enum Statement { kInsert, kUpdate, kRemove, kLookup, kScanPrimary, kScanAlternate, kCount, kStatements };

const char *const kSql[kStatements] = {
    "INSERT INTO records VALUES(?1, ?2, ?3)",
    "UPDATE records SET alt = ?2, rest = ?3 WHERE pk = ?1",
    "DELETE FROM records WHERE pk = ?1",
    "SELECT alt, rest FROM records WHERE pk = ?1",
    "SELECT pk, alt, rest FROM records ORDER BY pk",
    "SELECT pk, alt, rest FROM records INDEXED BY records_alt ORDER BY alt",
    "SELECT count(*) FROM records",
};

class SqliteEngine : public Engine {
public:
    // sqlite3_close on a null handle returns SQLITE_OK and does nothing, so running after an
    // explicit Close closes nothing twice.
    ~SqliteEngine() override { Close(); }

    std::string Name() const override { return "sqlite"; }

    bool Create(const std::string &base) override {
        // Any old database, log and shared-memory files at this path are removed first, so the
        // table starts empty.
        path_ = base + ".sqlite";
        Remove(path_);
        return Open() && (Exec(kSchema) || Failed("schema")) && Prepare();
    }

    // VACUUM INTO writes a fresh database with each table and index rebuilt
    // in key order.
    bool Compact(const std::string &base, int64_t &sourceSize) override {
        const std::string source = path_;
        path_ = base + ".sqlite";
        Remove(path_);
        sqlite3_stmt *vacuum = nullptr;
        bool ok = sqlite3_prepare_v2(db_, "VACUUM INTO ?1", -1, &vacuum, nullptr) == SQLITE_OK &&
                  sqlite3_bind_text(vacuum, 1, path_.c_str(), -1, SQLITE_TRANSIENT) == SQLITE_OK &&
                  sqlite3_step(vacuum) == SQLITE_DONE;
        sqlite3_finalize(vacuum);
        if (!ok)
            return Failed("vacuum into");
        if (!Close())
            return false;
        // The source is measured only after Close, by which point its log has been written back.
        sourceSize = SizeOf(source);
        // The engine reopens on the compacted copy, and the later phases run against it.
        return Open() && Prepare();
    }

    bool Open() {
        if (sqlite3_open(path_.c_str(), &db_) != SQLITE_OK || !Exec(kSettings))
            return Failed("open");
        return true;
    }

    bool Prepare() {
        for (int s = 0; s < kStatements; ++s)
            if (sqlite3_prepare_v2(db_, kSql[s], -1, &statements_[s], nullptr) != SQLITE_OK)
                return Failed(kSql[s]);
        return true;
    }

    bool Close() override {
        // Finalizing a null statement does nothing, so Close works whether or not Prepare ran.
        for (sqlite3_stmt *&s : statements_) {
            sqlite3_finalize(s);
            s = nullptr;
        }
        // Closing the last connection writes the log back into the database.
        const bool ok = sqlite3_close(db_) == SQLITE_OK;
        db_ = nullptr;
        return ok || Fail("close");
    }

    int64_t FileSize() const override { return SizeOf(path_); }

    bool Begin() override { return Exec("BEGIN") || Failed("begin"); }
    bool Commit() override { return Exec("COMMIT") || Failed("commit"); }

    // Each of these goes through Change, which requires exactly one changed row.
    bool Insert(const Record &r) override { return Change(kInsert, r.key, r.data); }
    bool Update(const Record &r) override { return Change(kUpdate, r.key, r.data); }
    bool Remove(const uint8_t *key) override { return Change(kRemove, key, nullptr); }

    bool Lookup(const uint8_t *key, Record &out) override {
        sqlite3_stmt *s = Bound(kLookup, key, nullptr);
        // A missing key counts as failure and is reported with SQLite's current message.
        const bool found = sqlite3_step(s) == SQLITE_ROW;
        if (found) {
            // The key is copied from the argument because the statement selects only alt and rest.
            std::memcpy(out.key, key, kKeyLength);
            CopyData(s, 0, out.data);
        }
        // Reset frees the statement for the next call. The bound key stays until it is rebound.
        sqlite3_reset(s);
        return found || Failed("lookup");
    }

    bool Scan(KeyOrder order, ScanCheck &check) override {
        sqlite3_stmt *s = statements_[order == KeyOrder::Primary ? kScanPrimary : kScanAlternate];
        Record r;
        int rc;
        // Stepping stops at the first result other than SQLITE_ROW, and only SQLITE_DONE means the
        // scan ended cleanly. Column 0 is pk, and columns 1 and 2 hold the data.
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            std::memcpy(r.key, sqlite3_column_blob(s, 0), kKeyLength);
            CopyData(s, 1, r.data);
            check.Add(r.key, r.data);
        }
        sqlite3_reset(s);
        return rc == SQLITE_DONE || Failed("scan");
    }

    bool Count(int64_t &count) override {
        sqlite3_stmt *s = statements_[kCount];
        const bool ok = sqlite3_step(s) == SQLITE_ROW;
        // count(*) yields exactly one row, read before the reset.
        count = sqlite3_column_int64(s, 0);
        sqlite3_reset(s);
        return ok || Failed("count");
    }

private:
    static void Remove(const std::string &path) {
        for (const char *suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
    }

    // Under WAL, recent pages may sit only in the log, so its size is added. A missing file adds
    // nothing.
    static int64_t SizeOf(const std::string &path) {
        int64_t size = 0;
        for (const char *suffix : {"", "-wal"})
            if (std::filesystem::exists(path + suffix))
                size += static_cast<int64_t>(std::filesystem::file_size(path + suffix));
        return size;
    }

    bool Exec(const char *sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    bool Failed(const char *what) { return Fail(std::string(what) + ": " + sqlite3_errmsg(db_)); }

    // The alternate key and the rest of the data are stored as two columns.
    static void CopyData(sqlite3_stmt *s, int column, uint8_t *data) {
        std::memcpy(data, sqlite3_column_blob(s, column), kAltKeyLength);
        std::memcpy(data + kAltKeyLength, sqlite3_column_blob(s, column + 1), kRestLength);
    }

    // SQLITE_STATIC means SQLite does not copy the buffers, so key and data must stay valid until
    // the statement is stepped and reset, which every caller does at once. With null data only
    // parameter 1 is bound, which is enough for the key-only statements.
    sqlite3_stmt *Bound(Statement which, const uint8_t *key, const uint8_t *data) {
        sqlite3_stmt *s = statements_[which];
        sqlite3_bind_blob(s, 1, key, kKeyLength, SQLITE_STATIC);
        if (data) {
            sqlite3_bind_blob(s, 2, data, kAltKeyLength, SQLITE_STATIC);
            sqlite3_bind_blob(s, 3, data + kAltKeyLength, kRestLength, SQLITE_STATIC);
        }
        return s;
    }

    // One statement that must change exactly one row.
    bool Change(Statement which, const uint8_t *key, const uint8_t *data) {
        sqlite3_stmt *s = Bound(which, key, data);
        // A constraint error, such as inserting an existing key, ends in a result other than
        // SQLITE_DONE.
        const bool done = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_reset(s);
        if (!done)
            return Failed(kSql[which]);
        // An update or delete of a missing key still reaches SQLITE_DONE but changes 0 rows, and
        // that is rejected here.
        return sqlite3_changes(db_) == 1 || Fail(std::string(kSql[which]) + ": no row changed");
    }

    std::string path_;
    sqlite3 *db_ = nullptr;
    sqlite3_stmt *statements_[kStatements] = {};
};

} // namespace

// The engine opens nothing on construction. Create opens the database and prepares the statements.
std::unique_ptr<Engine> MakeSqliteEngine() { return std::make_unique<SqliteEngine>(); }

} // namespace orxbench
