// The drivers known to this library: for each type number its open routine,
// the leading bytes that identify its files, and the names it serves without
// a local file. Core looks drivers up here and names none of them; the table
// is filled once, before the first look-up, by RegisterDrivers.
#pragma once

#include "detect.h"
#include "open.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <deque>
#include <vector>

namespace orx {

// Claims a caller's name before any local file is opened: fills the
// detection's type, resolved name and write flag and returns true, raises the
// open error, or returns false when the name is not the driver's.
using NameRoute = bool (*)(Environment &env, const char *name, bool readWrite, Detection &result);

// Connects env to the server in description ("host;port]path"); returns 0 and
// the position after "]" in *pathStart, or the error number.
using ServerConnector = int32_t (*)(Environment &env, const char *description, size_t *pathStart);

// What core asks of the server side for an environment that works through
// a server (its connection is set). Each may be null.
struct ServerHooks {
    // ORK_BeginTX (0), ORK_CommitTX (1) or ORK_RollbackTX (2) sent on after
    // the local part succeeded: the server's result.
    int32_t (*transaction)(Environment &env, int32_t which) = nullptr;
    // A mode the caller changed successfully, sent on.
    void (*modeChanged)(Environment &env, int32_t mode, intptr_t value) = nullptr;
    // A condition stored on a handle of a server's file, sent on: 0 or -1.
    int32_t (*restriction)(Handle &h, int32_t slot, const ORK_RESTRICTION *record) = nullptr;
    // ORK_read_FIRST on a handle whose reads all run on the server: the
    // packet goes there whole and the server sets, seeks and reads.
    int32_t (*readFirst)(Handle &h, const RestrictedReadArgs &args, const void *packet, int32_t length) = nullptr;
    // At environment shutdown, after its handles closed: releases the server
    // environment and closes the connection.
    void (*disconnect)(Environment &env) = nullptr;
    // The catalog on the server's side of env: lists made there and fetched
    // one record at a time, and the descriptions of a server's file. Each
    // answers as the catalog call does (0 when the server cannot be asked).
    int32_t (*getTables)(Environment &env, const char *source, const char *text2, const char *text3, int32_t option,
                         int32_t *count) = nullptr;
    int32_t (*getColumns)(Environment &env, const char *source, const char *text2, const char *table,
                          const char *fileSpec, int32_t *count) = nullptr;
    int32_t (*fetchTable)(Environment &env, OR_TABLE_INFO *table) = nullptr;
    int32_t (*fetchColumn)(Environment &env, OR_COLUMN_INFO *column) = nullptr;
    int32_t (*describeFile)(Handle &h, OR_FILE_INFO *file) = nullptr;
    int32_t (*describeIndex)(Handle &h, int32_t firstKey, int32_t *keyCount, int32_t *segmentCount, OR_KEY_INFO *keys,
                             OR_SEGMENT_INFO *segments) = nullptr;
};

constexpr size_t kMagicLength = 8;

class DriverRegistry {
  public:
    // A type slot; a null routine keeps the type known but unserved.
    void AddType(int32_t type, OpenRoutine open);
    // Local files that begin with magic (its first eight bytes) are of type.
    void AddMagic(const char *magic, int32_t type);
    // Name routes are asked in the order they were added.
    void AddNameRoute(NameRoute route);
    void SetServerConnector(ServerConnector connector);
    void SetServerHooks(const ServerHooks &hooks) { hooks_ = hooks; }

    OpenRoutine OpenRoutineFor(int32_t type) const;
    OpenRoutine ReplaceOpenRoutine(int32_t type, OpenRoutine routine);
    // 0 when no driver claims the bytes.
    int32_t TypeOfMagic(const char magic[kMagicLength]) const;
    bool RouteName(Environment &env, const char *name, bool readWrite, Detection &result) const;
    // Null when no server side is built in.
    ServerConnector serverConnector() const { return connector_; }
    const ServerHooks &serverHooks() const { return hooks_; }

  private:
    struct Slot {
        Slot(int32_t t, OpenRoutine r) : type(t), routine(r) {}
        int32_t type;
        std::atomic<OpenRoutine> routine; // tests stand in for a driver at run time
    };
    struct Magic {
        std::array<char, kMagicLength> bytes;
        int32_t type;
    };
    Slot *SlotFor(int32_t type);
    const Slot *SlotFor(int32_t type) const;

    std::deque<Slot> slots_; // a deque: slots hold atomics and never move
    std::vector<Magic> magics_;
    std::vector<NameRoute> routes_;
    ServerConnector connector_ = nullptr;
    ServerHooks hooks_;
};

// The process's registry, filled by RegisterDrivers on first use.
DriverRegistry &Drivers();

// Registers every driver built into the library. Defined in the one file that
// composes the library from its drivers.
void RegisterDrivers(DriverRegistry &registry);

} // namespace orx
