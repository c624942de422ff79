/*
 * Serves keyed records from a std::map held in the file control block, in place of a real format-1
 * file. MemoryDriver swaps OpenMemory in as the format-1 open routine, so each open builds a
 * MemoryHandle on a MemoryFile. Seek and Read then walk the map from the handle's Position and
 * currentKey. Restricted reads are built on those two calls by the generic routine. Close deletes
 * the shared MemoryFile only when its last handle goes.
 */
#include "memory_driver.h"
#include "test_open.h"

#include "core/errors.h"
#include "core/restrict.h"

#include <algorithm>
#include <cstring>

namespace orx::test {
namespace {

// BeforeFirst on a fresh handle and AfterLast after a Seek past every key; they decide where a
// next or previous read lands.
enum class Position { BeforeFirst, On, AfterLast };

// OpenTestHandle builds handles of this type, which is what makes the static_cast in Of valid.
struct MemoryHandle : Handle {
    Position position = Position::BeforeFirst;
    std::string currentKey; // the key the last read or seek stopped on
};

MemoryFile &FileOf(const Handle &h) { return *static_cast<MemoryFile *>(h.fcb); }
MemoryHandle &Of(Handle &h) { return static_cast<MemoryHandle &>(h); }

class MemoryKeyedDriver final : public Driver {
  public:
    // The fcb is saved and the last-user test is made before DestroyHandle, because h cannot be
    // used after it; all of this happens inside the environment's section.
    int32_t Close(Handle &h) const override {
        FileControlBlock *fcb = h.fcb;
        EnvSection section(*h.env);
        bool last = IsLastUser(h);
        DestroyHandle(&h);
        if (last) {
            platform::CloseDataFile(fcb->fd);
            delete fcb;
        }
        return 0;
    }

    // Positions on the first key at or above the given one: 0 when it is
    // equal, else error 3 (the position moves all the same).
    int32_t Seek(Handle &h, const uint8_t *key, int32_t keyLength, int32_t) const override {
        // Keys compare by prefix: with keys "AAAA" and "ABCD", seeking "AB" lands on "ABCD" and
        // returns 0, while "AC" runs past the end. A negative length seeks the empty key, which is
        // the first record.
        MemoryHandle &m = Of(h);
        const auto &records = FileOf(h).records;
        std::string wanted(reinterpret_cast<const char *>(key), static_cast<size_t>(std::max(keyLength, 0)));
        auto found = records.lower_bound(wanted);
        if (found == records.end()) {
            m.position = Position::AfterLast;
            m.currentKey.clear();
            RaiseError(h, kErrInvalidKey);
        }
        m.position = Position::On;
        m.currentKey = found->first;
        if (found->first.compare(0, wanted.size(), wanted) != 0)
            RaiseError(h, kErrInvalidKey);
        return 0;
    }

    // Modes 1 same, 2 next, 3 previous; a failed read leaves the position.
    int32_t Read(Handle &h, void *buffer, int32_t size, int32_t mode, int32_t, int32_t) const override {
        MemoryFile &file = FileOf(h);
        MemoryHandle &m = Of(h);
        // Counts every call, including calls that end in an error.
        ++file.reads;
        const auto &records = file.records;
        auto record = records.end();
        // Only the low byte chooses the mode. A next read from AfterLast, or a previous read from
        // the first record, finds nothing and ends in end of file.
        switch (mode & 0xFF) {
        case 1:
            if (m.position == Position::On)
                record = records.find(m.currentKey);
            break;
        case 2:
            if (m.position == Position::BeforeFirst)
                record = records.begin();
            else if (m.position == Position::On)
                record = records.upper_bound(m.currentKey);
            break;
        case 3:
            if (m.position == Position::AfterLast && !records.empty())
                record = std::prev(records.end());
            else if (m.position == Position::On) {
                auto at = records.lower_bound(m.currentKey);
                if (at != records.begin())
                    record = std::prev(at);
            }
            break;
        default:
            RaiseError(h, kErrBadFunctionCode);
        }
        if (record == records.end())
            RaiseError(h, kErrEndOfFile);
        m.position = Position::On;
        m.currentKey = record->first;

        // A read returns the key area followed by the data. With key "0001" and data "xyz" the
        // length is 7; a 5-byte buffer gets 5 bytes and the call returns -2.
        std::string image = record->first + record->second;
        int32_t length = static_cast<int32_t>(image.size());
        if (!buffer)
            return length;
        std::memcpy(buffer, image.data(), std::min<size_t>(image.size(), static_cast<size_t>(size)));
        return size < length ? -2 : length;
    }

    int32_t RestrictedRead(Handle &h, const RestrictedReadArgs &args) const override {
        return GenericRestrictedRead(h, args);
    }

    HandleFacts Facts(const Handle &h) const override {
        const MemoryFile &file = FileOf(h);
        const auto &m = static_cast<const MemoryHandle &>(h);
        HandleFacts facts;
        facts.recordCount = static_cast<int32_t>(file.records.size());
        facts.maxDataLength = file.maxDataLength;
        facts.currentKeyLength = static_cast<int32_t>(m.currentKey.size());
        // Points into the handle's own string, so it changes with the next Seek or Read.
        facts.currentKey = reinterpret_cast<const uint8_t *>(m.currentKey.data());
        facts.keyAreaLength = static_cast<int32_t>(file.keyAreaLength);
        facts.separator = static_cast<int32_t>(file.separator);
        return facts;
    }
};

// One driver object, without state, serves every memory handle.
const MemoryKeyedDriver memoryDriver;

Handle *OpenMemory(const OpenRequest &request) { return OpenTestHandle<MemoryHandle, MemoryFile>(request, memoryDriver); }

} // namespace

void MemoryFile::Put(std::string key, const std::string &data) {
    // Shorter keys are padded with spaces and longer ones kept whole; putting an existing key
    // replaces its data.
    if (key.size() < keyAreaLength)
        key.resize(keyAreaLength, ' ');
    records[key] = data;
}

// Keeps the routine it replaced so the destructor can restore it; nested drivers must end in
// reverse order.
MemoryDriver::MemoryDriver() : previous_(ReplaceOpenRoutine(kTypeFormat1, &OpenMemory)) {}

MemoryDriver::~MemoryDriver() { ReplaceOpenRoutine(kTypeFormat1, previous_); }

// The number must be open on a memory file: the FindHandle result is dereferenced and cast without
// a check.
MemoryFile &MemoryFileOf(int32_t handleNumber) { return *static_cast<MemoryFile *>(FindHandle(handleNumber)->fcb); }

} // namespace orx::test
