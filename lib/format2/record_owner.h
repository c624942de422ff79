// What record storage asks of the handle and the header it works for: record
// locks and the record count. The driver fills them in; tests give their own.
#pragma once

#include <cstdint>

namespace orx::f2 {

class RecordOwner {
  public:
    virtual ~RecordOwner() = default;

    // A record about to be fetched is locked, or the operation ends with the
    // lock's error.
    virtual void LockRecordOrRaise(uint32_t address) = 0;
    // A record just stored, or moved to a new address, is locked; a lock
    // held by another is tolerated (the record is new), other failures end
    // the operation.
    virtual void LockNewRecord(uint32_t address) = 0;
    // The header's record count moves by delta, and the header is to be
    // written.
    virtual void CountRecords(int delta) = 0;
};

} // namespace orx::f2
