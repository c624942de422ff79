// LMDB: one database by primary key, and one with sorted duplicates from the
// alternate key to the primary key. Writes are not flushed to disk, like the
// other engines here.
#include "engine.h"

#include <lmdb.h>

#include <filesystem>

namespace orxbench {
namespace {

// 2^34 bytes is 16 GiB, the most the store can ever hold; a put past it fails and Ok reports
// LMDB's message.
constexpr size_t kMapSize = size_t(1) << 34; // reserved address space, not disk

// MDB_val lists the size before the pointer; the wrapped bytes must stay alive while LMDB uses the
// value.
MDB_val Bytes(const void *p, size_t length) { return MDB_val{length, const_cast<void *>(p)}; }

// Every write changes both databases inside one transaction, so that Count can require equal entry
// counts in the two.
class LmdbEngine : public Engine {
public:
    // Close nulls each handle it frees, so running it again after an explicit Close does nothing
    // more.
    ~LmdbEngine() override { Close(); }

    std::string Name() const override { return "lmdb"; }

    bool Create(const std::string &base) override {
        // MDB_NOSUBDIR in Open makes this the data file itself, with the lock file at the same
        // path plus "-lock".
        path_ = base + ".mdb";
        Remove(path_);
        return Open();
    }

    // LMDB's compacting copy writes the pages of each tree in key order.
    bool Compact(const std::string &base, int64_t &sourceSize) override {
        const std::string source = path_;
        path_ = base + ".mdb";
        // Any store left at the target path, and its lock file, go first, so the copy starts from
        // nothing.
        Remove(path_);
        // The copy is taken while the old environment is still open; Close must come before the
        // old file is sized and the new one opened.
        if (!Ok("copy", mdb_env_copy2(env_, path_.c_str(), MDB_CP_COMPACT)) || !Close())
            return false;
        sourceSize = static_cast<int64_t>(std::filesystem::file_size(source));
        return Open();
    }

    bool Open() {
        // LMDB takes the map size and the table limit only before mdb_env_open; 2 is exactly the
        // two named databases.
        if (!Ok("env", mdb_env_create(&env_)) || !Ok("map size", mdb_env_set_mapsize(env_, kMapSize)) ||
            !Ok("max dbs", mdb_env_set_maxdbs(env_, 2)) ||
            !Ok("open", mdb_env_open(env_, path_.c_str(), MDB_NOSUBDIR | MDB_NOSYNC | MDB_NOMETASYNC, 0644)))
            return false;
        MDB_txn *txn = nullptr;
        // Named databases are created in a write transaction, and their handles are usable in
        // later transactions only once it commits.
        if (!Ok("begin", mdb_txn_begin(env_, nullptr, 0, &txn)) ||
            !Ok("primary db", mdb_dbi_open(txn, "primary", MDB_CREATE, &primary_)) ||
            !Ok("alternate db", mdb_dbi_open(txn, "alternate", MDB_CREATE | MDB_DUPSORT, &alternate_)))
            return false;
        // The reader is begun once and reset at once, so it holds no snapshot until Read renews
        // it.
        if (!Ok("commit", mdb_txn_commit(txn)) || !Ok("reader", mdb_txn_begin(env_, nullptr, MDB_RDONLY, &reader_)))
            return false;
        mdb_txn_reset(reader_);
        return true;
    }

    bool Close() override {
        if (reader_)
            mdb_txn_abort(reader_);
        reader_ = nullptr;
        if (batch_)
            mdb_txn_abort(batch_);
        batch_ = nullptr;
        if (env_)
            mdb_env_close(env_);
        env_ = nullptr;
        return true;
    }

    int64_t FileSize() const override { return static_cast<int64_t>(std::filesystem::file_size(path_)); }

    bool Begin() override { return Ok("begin", mdb_txn_begin(env_, nullptr, 0, &batch_)); }
    bool Commit() override {
        MDB_txn *txn = batch_;
        // LMDB frees a transaction on a failed commit as well, so batch_ is cleared first and
        // never points at a freed transaction.
        batch_ = nullptr;
        return Ok("commit", mdb_txn_commit(txn));
    }

    bool Insert(const Record &r) override {
        return Write([&](MDB_txn *txn) {
            MDB_val key = Bytes(r.key, kKeyLength), data = Bytes(r.data, kDataLength);
            MDB_val alt = Bytes(r.data, kAltKeyLength);
            // MDB_NOOVERWRITE turns a repeated primary key into a failure. Records sharing an
            // alternate key all stay, as sorted duplicates under that key, ordered by primary key.
            return Ok("put", mdb_put(txn, primary_, &key, &data, MDB_NOOVERWRITE)) &&
                   Ok("put alternate", mdb_put(txn, alternate_, &alt, &key, 0));
        });
    }

    bool Update(const Record &r) override {
        return Write([&](MDB_txn *txn) {
            MDB_val key = Bytes(r.key, kKeyLength), data = Bytes(r.data, kDataLength), old;
            if (!Ok("get", mdb_get(txn, primary_, &key, &old)))
                return false;
            MDB_val oldAlt = Bytes(old.mv_data, kAltKeyLength), alt = Bytes(r.data, kAltKeyLength);
            // The exact (old alternate, key) pair is deleted before the put, because old points
            // into the stored record that the put overwrites.
            return Ok("delete alternate", mdb_del(txn, alternate_, &oldAlt, &key)) &&
                   Ok("put", mdb_put(txn, primary_, &key, &data, 0)) &&
                   Ok("put alternate", mdb_put(txn, alternate_, &alt, &key, 0));
        });
    }

    bool Remove(const uint8_t *k) override {
        return Write([&](MDB_txn *txn) {
            MDB_val key = Bytes(k, kKeyLength), old;
            // A missing key fails here with LMDB's not-found message, before either database is
            // touched.
            if (!Ok("get", mdb_get(txn, primary_, &key, &old)))
                return false;
            MDB_val oldAlt = Bytes(old.mv_data, kAltKeyLength);
            return Ok("delete alternate", mdb_del(txn, alternate_, &oldAlt, &key)) &&
                   Ok("delete", mdb_del(txn, primary_, &key, nullptr));
        });
    }

    bool Lookup(const uint8_t *k, Record &out) override {
        return Read([&](MDB_txn *txn) {
            MDB_val key = Bytes(k, kKeyLength), data;
            if (!Ok("get", mdb_get(txn, primary_, &key, &data)))
                return false;
            // The found data points into the map and is valid only while the transaction lives, so
            // it is copied out.
            std::memcpy(out.key, k, kKeyLength);
            std::memcpy(out.data, data.mv_data, kDataLength);
            return true;
        });
    }

    bool Scan(KeyOrder order, ScanCheck &check) override {
        return Read([&](MDB_txn *txn) {
            MDB_cursor *cursor = nullptr;
            if (!Ok("cursor", mdb_cursor_open(txn, order == KeyOrder::Primary ? primary_ : alternate_, &cursor)))
                return false;
            MDB_val key, value;
            int rc;
            bool ok = true;
            for (rc = mdb_cursor_get(cursor, &key, &value, MDB_FIRST); rc == 0 && ok;
                 rc = mdb_cursor_get(cursor, &key, &value, MDB_NEXT)) {
                if (order == KeyOrder::Primary) {
                    check.Add(static_cast<uint8_t *>(key.mv_data), static_cast<uint8_t *>(value.mv_data));
                } else { // the alternate entry names the record; fetch it
                    MDB_val data;
                    // Each alternate entry holds a primary key as its value, and that key fetches
                    // the full record.
                    ok = Ok("get", mdb_get(txn, primary_, &value, &data));
                    if (ok)
                        check.Add(static_cast<uint8_t *>(value.mv_data), static_cast<uint8_t *>(data.mv_data));
                }
            }
            mdb_cursor_close(cursor);
            // MDB_NOTFOUND is the normal end of the cursor; any other nonzero code is reported.
            return ok && (rc == MDB_NOTFOUND || Ok("next", rc));
        });
    }

    bool Count(int64_t &count) override {
        return Read([&](MDB_txn *txn) {
            MDB_stat primary, alternate;
            if (!Ok("stat", mdb_stat(txn, primary_, &primary)) || !Ok("stat", mdb_stat(txn, alternate_, &alternate)))
                return false;
            count = static_cast<int64_t>(primary.ms_entries);
            // For a database with duplicates, ms_entries counts every duplicate, so equal counts
            // mean one alternate entry per record.
            return primary.ms_entries == alternate.ms_entries ||
                   Fail("the alternate database holds " + std::to_string(alternate.ms_entries) + " entries");
        });
    }

private:
    // This static overload is chosen over the Remove(key) override by its string argument.
    static void Remove(const std::string &path) {
        std::filesystem::remove(path);
        std::filesystem::remove(path + "-lock");
    }

    // Returns true for 0 and otherwise stores the message and returns false, so an && chain stops
    // at the first failure.
    bool Ok(const char *what, int rc) { return rc == 0 || Fail(std::string(what) + ": " + mdb_strerror(rc)); }

    // Inside Begin/Commit the batch transaction, otherwise one of its own.
    template <class Body> bool Write(Body &&body) {
        // Inside a batch, a failed body leaves the batch open for the caller; outside one, the
        // abort undoes any partial puts.
        if (batch_)
            return body(batch_);
        MDB_txn *txn = nullptr;
        if (!Ok("begin", mdb_txn_begin(env_, nullptr, 0, &txn)))
            return false;
        if (!body(txn)) {
            mdb_txn_abort(txn);
            return false;
        }
        return Ok("commit", mdb_txn_commit(txn));
    }

    // A reused read-only transaction, renewed so that it sees the last commit.
    template <class Body> bool Read(Body &&body) {
        // Inside a batch, reads go through the write transaction and so see its uncommitted
        // writes.
        if (batch_)
            return body(batch_);
        if (!Ok("renew", mdb_txn_renew(reader_)))
            return false;
        const bool ok = body(reader_);
        // The reset drops the snapshot, so the reader does not hold back pages that writers could
        // reuse.
        mdb_txn_reset(reader_);
        return ok;
    }

    std::string path_;
    MDB_env *env_ = nullptr;
    MDB_dbi primary_ = 0, alternate_ = 0;
    MDB_txn *reader_ = nullptr;
    MDB_txn *batch_ = nullptr;
};

} // namespace

std::unique_ptr<Engine> MakeLmdbEngine() { return std::make_unique<LmdbEngine>(); }

} // namespace orxbench
