#include "driver_registry.h"

#include <cstring>

namespace orx {

void DriverRegistry::AddType(int32_t type, OpenRoutine open) {
    if (Slot *slot = SlotFor(type))
        slot->routine = open;
    else
        slots_.emplace_back(type, open);
}

void DriverRegistry::AddMagic(const char *magic, int32_t type) {
    Magic entry{{}, type};
    std::memcpy(entry.bytes.data(), magic, kMagicLength);
    magics_.push_back(entry);
}

void DriverRegistry::AddNameRoute(NameRoute route) { routes_.push_back(route); }

void DriverRegistry::SetServerConnector(ServerConnector connector) { connector_ = connector; }

DriverRegistry::Slot *DriverRegistry::SlotFor(int32_t type) {
    for (Slot &slot : slots_)
        if (slot.type == type)
            return &slot;
    return nullptr;
}

const DriverRegistry::Slot *DriverRegistry::SlotFor(int32_t type) const {
    return const_cast<DriverRegistry *>(this)->SlotFor(type);
}

OpenRoutine DriverRegistry::OpenRoutineFor(int32_t type) const {
    const Slot *slot = SlotFor(type);
    return slot ? slot->routine.load() : nullptr;
}

OpenRoutine DriverRegistry::ReplaceOpenRoutine(int32_t type, OpenRoutine routine) {
    Slot *slot = SlotFor(type);
    return slot ? slot->routine.exchange(routine) : nullptr;
}

int32_t DriverRegistry::TypeOfMagic(const char magic[kMagicLength]) const {
    for (const Magic &m : magics_)
        if (std::memcmp(magic, m.bytes.data(), kMagicLength) == 0)
            return m.type;
    return 0;
}

bool DriverRegistry::RouteName(Environment &env, const char *name, bool readWrite, Detection &result) const {
    for (NameRoute route : routes_)
        if (route(env, name, readWrite, result))
            return true;
    return false;
}

DriverRegistry &Drivers() {
    // Filled on first use rather than by static constructors, whose order
    // across object files is unknown and which the linker drops from the
    // static archive when nothing refers to them. Never destroyed: handles
    // still open at exit are closed after static destructors have begun.
    static DriverRegistry *registry = [] {
        auto *built = new DriverRegistry;
        RegisterDrivers(*built);
        return built;
    }();
    return *registry;
}

} // namespace orx
