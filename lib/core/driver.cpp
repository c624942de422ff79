// The defaults of the driver table: what a driver does not serve answers
// error 5.
#include "core.h"

namespace orx {

// NotSupported(h) raises through the handle, so these bodies return nothing of their own, and a
// driver overrides only the operations it serves.
int32_t Driver::Dict(Handle &h, int32_t, void *, int32_t) const { NotSupported(h); }
int32_t Driver::Seek(Handle &h, const uint8_t *, int32_t, int32_t) const { NotSupported(h); }
int32_t Driver::Write(Handle &h, const uint8_t *, int32_t, const uint8_t *, int32_t, int32_t, int32_t) const {
    NotSupported(h);
}
int32_t Driver::Remove(Handle &h, const uint8_t *, int32_t, int32_t) const { NotSupported(h); }
int32_t Driver::SetPos(Handle &h, int32_t) const { NotSupported(h); }
int32_t Driver::GetPos(Handle &h) const { NotSupported(h); }
int32_t Driver::CommitTX(Handle &h) const { NotSupported(h); }
int32_t Driver::RollbackTX(Handle &h) const { NotSupported(h); }
int32_t Driver::Read(Handle &h, void *, int32_t, int32_t, int32_t, int32_t) const { NotSupported(h); }
int32_t Driver::RawReadMode(Handle &h, int32_t) const { NotSupported(h); }
int32_t Driver::UnlockRecord(Handle &h, int32_t) const { NotSupported(h); }
int32_t Driver::GetKey(Handle &h, void *, int32_t, int32_t) const { NotSupported(h); }
int32_t Driver::KeyAdjust(Handle &h, uint8_t *, int32_t, int32_t) const { NotSupported(h); }
int32_t Driver::DictAdd(Handle &h, int32_t, const void *, int32_t) const { NotSupported(h); }
int32_t Driver::LockHeader(Handle &h) const { NotSupported(h); }
// Only UnlockHeader succeeds by default, so AbandonCall also works on drivers that take no header
// lock.
int32_t Driver::UnlockHeader(Handle &, int32_t, int32_t) const { return 0; }
// Asks the driver to release its header lock with arguments 1 and 0 after a failed call. Any
// exception from the unlock is swallowed, since one escaping this noexcept function would call
// std::terminate.
void Driver::AbandonCall(Handle &h) const noexcept {
    try {
        UnlockHeader(h, 1, 0);
    } catch (...) {
        // Already failing: the first error is the one the caller sees.
    }
}
int32_t Driver::DropKey(Handle &h, int32_t) const { NotSupported(h); }
int32_t Driver::RestrictedRead(Handle &h, const RestrictedReadArgs &) const { NotSupported(h); }

} // namespace orx
