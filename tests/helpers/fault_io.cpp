/*
 * FaultyWrites installs FaultyWriteAt, which counts each write and, on the chosen number, fails it
 * or writes half. CountedReads installs CountedReadAt and turns mapped files off. Each constructor
 * saves the previous table and its destructor restores it; the asserts keep the two apart, since
 * each builds its table from SystemFileIo.
 */
#include "fault_io.h"

#include "platform/platform.h"

#include <cassert>

namespace orx::test {
namespace {

struct State {
    platform::FileIo previous{};
    WriteFault fault = WriteFault::None;
    int failAt = 0;
    int writes = 0;
    bool fired = false;
    bool installed = false;
} state;

int64_t FaultyWriteAt(int fd, int64_t offset, const void *buffer, size_t length) {
    const int number = ++state.writes;
    // With failAt 3, Fail and Short hit only write 3; FailAfter hits write 3 and every later
    // write.
    const bool hit = state.fault != WriteFault::None &&
                     (number == state.failAt || (state.fault == WriteFault::FailAfter && number > state.failAt));
    if (!hit)
        return state.previous.writeAt(fd, offset, buffer, length);
    state.fired = true;
    // A one-byte write cannot be halved, so it fails instead; a 10-byte Short write moves 5 bytes
    // and returns what the previous writeAt returns.
    if (state.fault == WriteFault::Short && length > 1)
        return state.previous.writeAt(fd, offset, buffer, length / 2);
    return -1;
}

struct ReadCount {
    platform::FileIo previous{};
    int reads = 0;
    bool installed = false;
} readCount;

int64_t CountedReadAt(int fd, int64_t offset, void *buffer, size_t length) {
    ++readCount.reads;
    return readCount.previous.readAt(fd, offset, buffer, length);
}

} // namespace

FaultyWrites::FaultyWrites(WriteFault fault, int failAt) {
    assert(!state.installed && !readCount.installed);
    // Reset first, so the counts and fired flag from an earlier scope do not carry over.
    state = State{};
    state.fault = fault;
    state.failAt = failAt;
    state.installed = true;
    platform::FileIo io = platform::SystemFileIo();
    io.writeAt = FaultyWriteAt;
    state.previous = platform::ReplaceFileIo(io);
}

FaultyWrites::~FaultyWrites() {
    platform::ReplaceFileIo(state.previous);
    state.installed = false;
}

int FaultyWrites::writes() const { return state.writes; }

bool FaultyWrites::fired() const { return state.fired; }

CountedReads::CountedReads() {
    assert(!readCount.installed && !state.installed);
    readCount = ReadCount{};
    readCount.installed = true;
    platform::FileIo io = platform::SystemFileIo();
    io.readAt = CountedReadAt;
    io.mapsFiles = false;
    readCount.previous = platform::ReplaceFileIo(io);
}

CountedReads::~CountedReads() {
    platform::ReplaceFileIo(readCount.previous);
    readCount.installed = false;
}

int CountedReads::reads() const { return readCount.reads; }

} // namespace orx::test
