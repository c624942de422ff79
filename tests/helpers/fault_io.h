// Faults put in front of the library's file I/O for one scope: the Nth write
// from now fails, or writes only part of its bytes and then fails, the way a
// disk that fills up or goes bad does. Only one may be in place at a time,
// and only while no other thread does file I/O.
#pragma once

#include <cstdint>

namespace orx::test {

enum class WriteFault {
    None,      // count the writes only
    Fail,      // the write moves nothing and reports an error
    Short,     // the write moves half its bytes and reports them
    FailAfter, // this write and every later one fail (a disk that stays full)
};

class FaultyWrites {
  public:
    // The write numbered failAt (1 = the next one) gets the fault.
    explicit FaultyWrites(WriteFault fault = WriteFault::None, int failAt = 0);
    ~FaultyWrites();
    FaultyWrites(const FaultyWrites &) = delete;
    FaultyWrites &operator=(const FaultyWrites &) = delete;

    int writes() const; // writes asked for since the scope began
    bool fired() const; // whether the fault happened
};

// The library's reads counted for one scope, with mapped views turned off so
// that every read goes through the I/O table: the read path of a platform
// without views. Not together with FaultyWrites.
class CountedReads {
  public:
    CountedReads();
    ~CountedReads();
    CountedReads(const CountedReads &) = delete;
    CountedReads &operator=(const CountedReads &) = delete;

    int reads() const; // reads asked for since the scope began
};

} // namespace orx::test
