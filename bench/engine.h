// What the harness asks of every engine. Each call is one operation as the
// workload counts them; a false result leaves the reason in Error().
#pragma once

#include "record.h"
#include "scan_check.h"

#include <cstdint>
#include <memory>
#include <string>

namespace orxbench {

class Engine {
public:
    virtual ~Engine() = default;

    virtual std::string Name() const = 0;
    // Makes an empty store named from base (a path without extension) and opens it.
    virtual bool Create(const std::string &base) = 0;
    virtual bool Close() = 0;
    // Bytes on disk after Close.
    virtual int64_t FileSize() const = 0;

    virtual bool Begin() = 0;
    virtual bool Commit() = 0;
    // Outside Begin/Commit each of these is a transaction of its own.
    virtual bool Insert(const Record &record) = 0;
    virtual bool Update(const Record &record) = 0;
    virtual bool Remove(const uint8_t *key) = 0;

    virtual bool Lookup(const uint8_t *key, Record &out) = 0;
    virtual bool Scan(KeyOrder order, ScanCheck &check) = 0;
    virtual bool Count(int64_t &count) = 0;

    // Writes every record into a new store named from base, densely and in
    // primary key order where the engine lets the order be chosen; closes the
    // old store (its bytes on disk in sourceSize) and goes on with the new one.
    virtual bool Compact(const std::string &base, int64_t &sourceSize) = 0;

    const std::string &Error() const { return error_; }

protected:
    bool Fail(const std::string &what) {
        error_ = what;
        return false;
    }

private:
    std::string error_;
};

// Which orxio file an engine works on: format 1 (the slot model, or with
// `compressed` the block model with compressed data) or format 2 (4 KiB
// blocks, compressed or not), and how the environment runs.
struct OrxioConfig {
    int format = 1;
    bool compressed = false;
    bool keepLocks = false; // format 1
    bool durable = false;   // format 2: every commit flushed
    bool exclusive = false; // format 1: the files open exclusively, as a single-user program has them
};
std::unique_ptr<Engine> MakeOrxioEngine(const OrxioConfig &config);
std::unique_ptr<Engine> MakeLmdbEngine();
std::unique_ptr<Engine> MakeSqliteEngine();

} // namespace orxbench
