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

    OpenRoutine OpenRoutineFor(int32_t type) const;
    OpenRoutine ReplaceOpenRoutine(int32_t type, OpenRoutine routine);
    // 0 when no driver claims the bytes.
    int32_t TypeOfMagic(const char magic[kMagicLength]) const;
    bool RouteName(Environment &env, const char *name, bool readWrite, Detection &result) const;
    // Null when no server side is built in.
    ServerConnector serverConnector() const { return connector_; }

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
};

// The process's registry, filled by RegisterDrivers on first use.
DriverRegistry &Drivers();

// Registers every driver built into the library. Defined in the one file that
// composes the library from its drivers.
void RegisterDrivers(DriverRegistry &registry);

} // namespace orx
