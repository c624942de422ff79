// Restricted reads on a plain remote handle. Sequential reads of a file that
// allows it are read ahead in bulk blocks of a window of records that grows
// by one per record served, so that a long scan costs one request per
// window; other reads are one request each.
#include "remote_handle.h"
#include "server_calls.h"
#include "session.h"

#include "../core/errors.h"
#include "../platform/paths.h"

#include <cstdlib>
#include <cstring>

namespace orx::remote {

using namespace wire;

namespace {

constexpr int32_t kEndOfRange = -4;
// A key from the server is at most a length byte's worth.
constexpr size_t kKeyRoom = 255;
constexpr int32_t kLongestLimitKey = 255;

int32_t WindowSetting(const char *name, int32_t fallback) {
    if (auto text = platform::GetEnvironmentVariable(name)) {
        const long value = std::strtol(text->c_str(), nullptr, 10);
        if (value > 0 && value <= 100000)
            return static_cast<int32_t>(value);
    }
    return fallback;
}

struct ReadPlan {
    RecordRoom room;
    const void *limitKey;
    int32_t limitLength;
};

// At the end of the range the key buffer says so as a local read does: the
// limit key's length of 0xFF bytes and a NUL.
int32_t EndOfRange(const RestrictedReadArgs &args, const ReadPlan &plan) {
    if (args.keyBuffer) {
        auto *key = static_cast<uint8_t *>(args.keyBuffer);
        std::memset(key, 0xFF, static_cast<size_t>(plan.limitLength));
        key[plan.limitLength] = 0;
    }
    return kEndOfRange;
}

// Where the record and the key go; the key buffer and its length start
// cleared, as a local read leaves them when nothing passes.
ReadPlan PlanRead(RemoteHandle &h, const RestrictedReadArgs &args) {
    ReadPlan plan{};
    plan.limitKey = args.limitKey;
    plan.limitLength = args.limitKey ? args.limitKeyLength : 0;
    if (plan.limitLength > kLongestLimitKey)
        RaiseError(h, kErrLength);
    plan.room.buffer = static_cast<uint8_t *>(args.buffer);
    plan.room.size = static_cast<size_t>(args.bufferSize);
    plan.room.key = static_cast<uint8_t *>(args.keyBuffer);
    plan.room.keyRoom = kKeyRoom;
    plan.room.keyLength = args.keyLengthOut;
    if (args.keyBuffer)
        std::memset(args.keyBuffer, 0, static_cast<size_t>(plan.limitLength));
    if (args.keyLengthOut)
        *args.keyLengthOut = 0;
    return plan;
}

void PutLimit(FrameWriter &out, const ReadPlan &plan) {
    out.Byte(static_cast<uint8_t>(plan.limitLength));
    if (plan.limitLength > 0)
        out.Counted(plan.limitKey, static_cast<size_t>(plan.limitLength));
}

// One request answered by one record: the restricted read (opcode 33) and
// the first read (opcode 42); fields writes what follows the handle number.
template <class Fields>
int32_t SingleRead(RemoteHandle &h, Opcode opcode, const RestrictedReadArgs &args, const ReadPlan &plan,
                   Fields fields) {
    ClearBulk(h);
    int32_t result;
    {
        HandleCall call(h, opcode);
        FrameWriter &out = call.out();
        out.Int32(h.serverHandle());
        fields(out);
        FrameReader &in = call.Send();
        result = in.Int32();
        if (result != -1 && result != kEndOfRange)
            ReadRestrictedRecord(in, args.bufferSize, plan.room);
    }
    if (result == -1)
        RaiseServerError(h);
    return result == kEndOfRange ? EndOfRange(args, plan) : result;
}

// Asks for the next window of records. False when the server sent no block
// or one longer than the bulk area.
bool FetchBlock(RemoteHandle &h, const RestrictedReadArgs &args, const ReadPlan &plan) {
    ClearBulk(h);
    HandleCall call(h, kBulkRead);
    FrameWriter &out = call.out();
    out.Int32(h.serverHandle()), out.Int32(h.window), out.Int32(args.bufferSize);
    PutLimit(out, plan);
    out.Int16(int16_t(args.readMode)), out.Int32(args.flags);
    FrameReader &in = call.Send();
    const int32_t length = in.Int32();
    if (length < 1 || length > h.bulkArea)
        return false;
    const uint8_t *block = nullptr;
    const size_t count = in.Counted(static_cast<size_t>(length), &block, length);
    h.bulk.assign(block, block + count);
    h.bulkNext = 0;
    h.bulkActive = true;
    return true;
}

int32_t ServeEntry(RemoteHandle &h, const RestrictedReadArgs &args, const ReadPlan &plan) {
    FrameReader in(h.bulk.data() + h.bulkNext, h.bulk.size() - h.bulkNext);
    BulkEntry entry;
    try {
        entry = ReadBulkEntry(in, args.bufferSize, plan.room);
    } catch (const MalformedFrame &) {
        ClearBulk(h);
        throw;
    }
    h.bulkNext = h.bulk.size() - in.Left();
    if (entry.ended) {
        ClearBulk(h);
        if (entry.result == kEndOfRange)
            return EndOfRange(args, plan);
        RaiseServerError(h);
    }
    h.lastBulkPosition = entry.position;
    if (h.bulkNext >= h.bulk.size())
        ClearBulk(h);
    if (h.window < h.maxWindow)
        ++h.window;
    return entry.result;
}

} // namespace

void SetUpBulk(RemoteHandle &h) {
    h.minWindow = WindowSetting("ORK_MIN_BULK", kDefaultMinWindow);
    h.maxWindow = WindowSetting("ORK_MAX_BULK", kDefaultMaxWindow);
    if (h.window < h.minWindow)
        h.window = h.minWindow;
    const FileFacts &f = h.file->facts;
    // An entry holds at most the largest record, the primary key area and
    // the longest key (key buffer length) besides its fixed fields.
    const int64_t entry = int64_t(std::max(f.maxDataLength, 0)) + std::max(f.keyAreaLength, 0) +
                          std::max(f.keyBufferLength, 0) + kBulkEntryOverhead;
    while (entry * h.maxWindow > kLargestBulkArea && h.maxWindow > 1)
        --h.maxWindow;
    h.bulkArea = entry * h.maxWindow;
}

void ClearBulk(RemoteHandle &h) {
    h.bulk.clear();
    h.bulkNext = 0;
    h.bulkActive = false;
    h.lastBulkPosition = 0;
}

int32_t PlainRestrictedRead(RemoteHandle &h, const RestrictedReadArgs &args) {
    const ReadPlan plan = PlanRead(h, args);
    const bool bulk = (args.flags & kReadAheadAllowed) && (h.flagWord & kFlagBulkReads) &&
                      !(h.flagWord & kFlagChanged) && h.window != 1;
    if (!bulk) {
        if (h.window == 1 && h.maxWindow >= 2)
            h.window = 2;
        return SingleRead(h, kRestrictedRead, args, plan, [&](FrameWriter &out) {
            out.Int32(args.bufferSize), out.Int16(int16_t(args.readMode));
            PutLimit(out, plan);
            out.Int32(args.flags);
        });
    }
    const bool fromBlock = (args.readMode & ~(ORK_READ_LOCK | ORK_READ_UNLOCK_ALL)) == ORK_READ_NEXT && h.bulkActive;
    if (!fromBlock && !FetchBlock(h, args, plan))
        RaiseServerError(h);
    return ServeEntry(h, args, plan);
}

int32_t ForwardReadFirst(Handle &hb, const RestrictedReadArgs &args, const void *packet, int32_t length) {
    RemoteHandle &h = Remote(hb);
    const ReadPlan plan = PlanRead(h, args);
    return SingleRead(h, kReadFirst, args, plan, [&](FrameWriter &out) {
        out.Int32(args.bufferSize), out.Int32(length), out.Int16(int16_t(args.readMode));
        out.Int16(int16_t(plan.limitLength));
        if (plan.limitLength > 0)
            out.Counted(plan.limitKey, static_cast<size_t>(plan.limitLength));
        out.Counted(packet, static_cast<size_t>(length));
    });
}

} // namespace orx::remote
