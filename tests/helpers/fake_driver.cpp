/*
 * OpenFake builds handles over FakeFileControlBlock through OpenTestHandle, and FakeFormat1Driver
 * swaps it in as the format-1 open routine for its lifetime. The overridden slots keep dictionary
 * records in the block's map, count what the core asks in the shared Counters, and accept writes
 * without storing them.
 */
#include "fake_driver.h"
#include "test_open.h"

#include "core/errors.h"

#include <algorithm>
#include <cstring>

namespace orx::test {
namespace {

class FakeDriver : public Driver {
  public:
    int32_t Close(Handle &h) const override {
        ++Counters().closes;
        FileControlBlock *fcb = h.fcb;
        EnvSection section(*h.env);
        // Whether this is the last user is read before DestroyHandle releases the handle; only the
        // last user closes the data file and frees the block that the handles share.
        bool last = IsLastUser(h);
        DestroyHandle(&h);
        if (last) {
            platform::CloseDataFile(fcb->fd);
            delete fcb;
        }
        return 0;
    }
    int32_t Dict(Handle &h, int32_t index, void *buffer, int32_t size) const override {
        auto &dictionary = static_cast<FakeFileControlBlock *>(h.fcb)->dictionary;
        auto found = dictionary.find(index);
        if (found == dictionary.end())
            RaiseError(h, kErrInvalidKey);
        const std::vector<uint8_t> &record = found->second;
        // The buffer is zero-filled, then gets at most size bytes, and the full record length is
        // returned, so a result above size shows truncation: a 10-byte record read into 4 bytes
        // returns 10.
        std::memset(buffer, 0, size);
        std::memcpy(buffer, record.data(), std::min<size_t>(size, record.size()));
        return static_cast<int32_t>(record.size());
    }
    int32_t DictAdd(Handle &h, int32_t index, const void *buffer, int32_t length) const override {
        auto *bytes = static_cast<const uint8_t *>(buffer);
        static_cast<FakeFileControlBlock *>(h.fcb)->dictionary[index].assign(bytes, bytes + length);
        return 0;
    }
    int32_t Write(Handle &, const uint8_t *, int32_t, const uint8_t *, int32_t, int32_t, int32_t) const override {
        return 0;
    }
    int32_t CommitTX(Handle &) const override {
        ++Counters().commits;
        // Both commit and rollback answer Counters().commitResult, so a test can make either of
        // them fail.
        return Counters().commitResult;
    }
    int32_t RollbackTX(Handle &) const override {
        ++Counters().rollbacks;
        return Counters().commitResult;
    }
    int32_t LockHeader(Handle &) const override {
        ++Counters().headerLocks;
        return 0;
    }
    int32_t UnlockHeader(Handle &, int32_t, int32_t) const override {
        ++Counters().headerUnlocks;
        return 0;
    }
    bool KeepsTransactions() const override { return true; }
};

const FakeDriver fakeDriver;

Handle *OpenFake(const OpenRequest &request) { return OpenTestHandle<Handle, FakeFileControlBlock>(request, fakeDriver); }

} // namespace

FakeCounters &Counters() {
    static FakeCounters counters;
    return counters;
}

FakeFormat1Driver::FakeFormat1Driver() : previous_(ReplaceOpenRoutine(kTypeFormat1, &OpenFake)) {
    // Counters start again from zero each time a driver is installed.
    Counters() = FakeCounters{};
}

FakeFormat1Driver::~FakeFormat1Driver() { ReplaceOpenRoutine(kTypeFormat1, previous_); }

FakeFileControlBlock &FakeBlockOf(int32_t handleNumber) {
    return *static_cast<FakeFileControlBlock *>(FindHandle(handleNumber)->fcb);
}

} // namespace orx::test
