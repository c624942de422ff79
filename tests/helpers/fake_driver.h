// A stand-in keyed-file driver for testing the library's spine: it takes the
// place of the format-1 open routine, shares file control blocks the way the
// keyed formats do, keeps dictionary records in memory and counts what the
// core asks of it. Slots it does not serve answer error 5.
#pragma once

#include "core/core.h"
#include "core/open.h"

#include <map>
#include <vector>

namespace orx::test {

struct FakeCounters {
    int commits = 0;
    int rollbacks = 0;
    int closes = 0;
    int headerLocks = 0;
    int headerUnlocks = 0;
    int32_t commitResult = 0; // what CommitTX and RollbackTX answer
};

struct FakeFileControlBlock : FileControlBlock {
    std::map<int32_t, std::vector<uint8_t>> dictionary;
};

FakeCounters &Counters();

// Installs the fake driver as the format-1 open routine for its lifetime.
class FakeFormat1Driver {
  public:
    FakeFormat1Driver();
    ~FakeFormat1Driver();

  private:
    OpenRoutine previous_;
};

// The fake file control block behind a handle number.
FakeFileControlBlock &FakeBlockOf(int32_t handleNumber);

} // namespace orx::test
