// orxio through its public C API; only the empty file is made through the
// format faces, since the API has no create call.
#include "engine.h"

#include "format1/face.h"
#include "format2/face.h"

#include <orxio/orxio.h>

#include <filesystem>

namespace orxbench {
namespace {

// One read returns the primary key area and then the data, which matches Record's layout, so a
// read lands straight in a Record.
constexpr int32_t kReadLength = kKeyLength + kDataLength;
constexpr int32_t kPrimaryKeyNumber = 1;
constexpr int32_t kAlternateKeyNumber = 2;

orx::f2::FilePlan Format2LayoutOf(bool compressed) {
    orx::f2::FilePlan layout;
    layout.blockSizeKiB = 4;
    layout.compressed = compressed;
    layout.maxDataLength = kDataLength;
    layout.primaryKeyLength = kKeyLength;
    // The first key covers the primary key and the second the first kAltKeyLength bytes of data,
    // the same alternate key the other engines use.
    layout.keys.push_back({0, {{0xFFFF, 0, kKeyLength}}});
    layout.keys.push_back({0, {{1, 0, kAltKeyLength}}}); // not unique
    return layout;
}

orx::f1::FilePlan LayoutOf(bool blockModel) {
    orx::f1::FilePlan layout;
    layout.blockModel = blockModel;
    // Only the block model is compressed, which is why Name can use the compressed flag to tell
    // block from slot.
    layout.compressed = blockModel;
    layout.blockSizeCode = 3; // 4 KiB blocks, the page size of the peers
    layout.maxDataLength = kDataLength;
    layout.primaryKeyLength = kKeyLength;
    layout.fillPercent = blockModel ? 10 : 0;
    layout.segments.push_back({0, 0xFF, 0, kKeyLength});
    layout.segments.push_back({1, 0, 0, kAltKeyLength}); // not unique
    return layout;
}

class OrxioEngine : public Engine {
public:
    explicit OrxioEngine(const OrxioConfig &config) : config_(config) {}
    ~OrxioEngine() override { Close(); }

    // For example, format 1 with compressed and keepLocks set gives "orx-block-keep", and format 2
    // with compressed and durable set gives "orx2-z-durable".
    std::string Name() const override {
        if (config_.format == 2)
            return std::string("orx2") + (config_.compressed ? "-z" : "") + (config_.durable ? "-durable" : "");
        return std::string(config_.compressed ? "orx-block" : "orx-slot") + (config_.keepLocks ? "-keep" : "") +
               (config_.exclusive ? "-alone" : "");
    }

    bool Create(const std::string &base) override {
        // Each Create allocates a fresh environment, which Close frees. Both modes are set on it
        // before any file is opened.
        env_ = ORK_AllocEnv();
        if (config_.keepLocks && ORSetEnvMode(env_, ORK_ENV_KEEP_LOCKS, 1) == ORK_MODE_REFUSED)
            return Fail("keep-locks mode refused");
        if (config_.durable && ORK_DurableCommits(env_, 1) < 0)
            return Fail("durable commits refused");
        return CreateAndOpen(base, h_);
    }

    // The copy is what `orxutil copy` makes: a new file of the same layout
    // filled by a scan in primary key order, here inside one transaction.
    bool Compact(const std::string &base, int64_t &sourceSize) override {
        const std::string source = path_;
        ORK_HANDLE copy = 0;
        // The copy opens in the same environment, so the transaction from Begin covers its
        // inserts.
        if (!CreateAndOpen(base, copy) || !Begin())
            return false;
        ORK_seek(h_, "", 0, kPrimaryKeyNumber);
        Record r;
        // The loop ends on the first read that is not a full record; only end of file counts as a
        // normal end.
        for (int32_t mode = FirstRead(); ORK_read(h_, &r, sizeof r, mode) == kReadLength; mode = ORK_READ_NEXT)
            if (ORK_insert(copy, r.data, kDataLength, r.key, kKeyLength) != 0)
                return Fail("copy: error " + std::to_string(ORK_geterrno(copy)));
        if (ORK_geterrno(h_) != ORK_ERR_END_OF_FILE)
            return Failed("copy");
        if (!Commit() || ORK_close(h_) != 0)
            return Failed("close");
        // After the old handle is closed, the copy becomes the current store; path_ already names
        // it, from CreateAndOpen.
        h_ = copy;
        sourceSize = static_cast<int64_t>(std::filesystem::file_size(source));
        return true;
    }

    bool Close() override {
        bool ok = true;
        // Handles above zero count as open, and both are zeroed, so a second Close does nothing
        // more.
        if (h_ > 0 && ORK_close(h_) != 0)
            ok = Failed("close");
        h_ = 0;
        if (env_ > 0)
            ORK_DeAllocEnv(env_);
        env_ = 0;
        return ok;
    }

    int64_t FileSize() const override { return static_cast<int64_t>(std::filesystem::file_size(path_)); }

    // Transactions belong to the environment, so they cover every handle opened in it.
    bool Begin() override { return Transaction("begin", ORK_BeginTX(env_)); }
    bool Commit() override { return Transaction("commit", ORK_CommitTX(env_)); }

    bool Insert(const Record &r) override {
        return ORK_insert(h_, r.data, kDataLength, r.key, kKeyLength) == 0 || Failed("insert");
    }
    bool Update(const Record &r) override {
        return ORK_update(h_, r.data, kDataLength, r.key, kKeyLength) == 0 || Failed("update");
    }
    bool Remove(const uint8_t *key) override { return ORK_remove(h_, key, kKeyLength) == 0 || Failed("remove"); }

    bool Lookup(const uint8_t *key, Record &out) override {
        // The seek makes the found record current, and the read with ORK_READ_SAME returns that
        // record.
        if (ORK_seek(h_, key, kKeyLength, kPrimaryKeyNumber) != 0)
            return Failed("seek");
        // The read hands back the primary key area followed by the data.
        if (ORK_read(h_, &out, sizeof out, ORK_READ_SAME) != kReadLength)
            return Failed("read");
        return true;
    }

    bool Scan(KeyOrder order, ScanCheck &check) override {
        ORK_seek(h_, "", 0, order == KeyOrder::Primary ? kPrimaryKeyNumber : kAlternateKeyNumber);
        Record r;
        int32_t length;
        for (int32_t mode = FirstRead(); (length = ORK_read(h_, &r, sizeof r, mode)) != -1; mode = ORK_READ_NEXT) {
            if (length != kReadLength)
                return Fail("scan: a read of " + std::to_string(length) + " bytes");
            check.Add(r.key, r.data);
        }
        return ORK_geterrno(h_) == ORK_ERR_END_OF_FILE || Failed("scan");
    }

    bool Count(int64_t &count) override {
        // A negative count is the query's failure, reported with the handle's error.
        count = static_cast<int64_t>(ORGetEnvMode(h_, ORK_QUERY_RECORD_COUNT));
        return count >= 0 || Failed("record count");
    }

private:
    // Seeking the empty key places the next read on the first record in a
    // format-1 file; in a format-2 file it makes the first record current.
    int32_t FirstRead() const { return config_.format == 2 ? ORK_READ_SAME : ORK_READ_NEXT; }

    bool CreateAndOpen(const std::string &base, ORK_HANDLE &handle) {
        // path_ is set before the file is made, so FileSize and Compact always refer to the newest
        // store.
        path_ = base + ".dat";
        const std::string problem = config_.format == 2
                                        ? orx::f2::CreateFormat2File(path_, Format2LayoutOf(config_.compressed))
                                        : orx::f1::CreateFormat1File(path_, LayoutOf(config_.compressed));
        if (!problem.empty())
            return Fail("create: " + problem);
        int32_t error = 0;
        // error receives the open's code only, since no handle exists to read it from when the
        // open fails.
        handle = ORK_OpenExt(env_, path_.c_str(), nullptr, 0, config_.exclusive ? ORK_OPEN_EXCLUSIVE : 0, &error);
        return handle != -1 || Fail("open: error " + std::to_string(error));
    }

    bool Transaction(const char *what, int32_t result) {
        return result == 0 || Fail(std::string(what) + ": result " + std::to_string(result));
    }

    bool Failed(const char *what) {
        return Fail(std::string(what) + ": error " + std::to_string(ORK_geterrno(h_)) + " " + ORK_strerr(h_));
    }

    OrxioConfig config_;
    std::string path_;
    ORK_ENV env_ = 0;
    ORK_HANDLE h_ = 0;
};

} // namespace

std::unique_ptr<Engine> MakeOrxioEngine(const OrxioConfig &config) {
    return std::make_unique<OrxioEngine>(config);
}

} // namespace orxbench
