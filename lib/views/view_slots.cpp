// The operations of a view handle: each one a call of the view object.
//
// Where the views runtime's contract leaves a choice:
// - Read mode bit 0x1000 marks the call as asking for record locks, but a
//   view has no records on disk to lock: nothing is locked or kept.
// - The held record block stays until the next one arrives, so that SetPos
//   can return to any of its records. A position is the 1-based number of a
//   record within the held block; one outside the block gives error 32.
// - GetKey copies the key the runtime gives (at most the caller's buffer,
//   NUL-terminated when there is room) and returns its length.
// - A record block or text whose lengths cannot be true gives error 41.
#include "command_block.h"
#include "view_handle.h"

#include "core/errors.h"
#include "core/restrict.h"

#include <algorithm>
#include <cstring>

namespace orx {
namespace {

constexpr int32_t kBlockRequest = 10240;
constexpr int32_t kModeLockBits = ORK_READ_LOCK | ORK_READ_UNLOCK_ALL;

// The text a method call returned: 17 when the call was refused, 41 when the
// text cannot be true, 3 when it is empty and emptyIsError.
std::string MethodText(Handle &h, RuntimeCommand &call, int32_t emptyError) {
    CommandResult result = call.Run();
    if (result.badText)
        RaiseError(h, kErrBufferContents);
    if (!result.ok)
        RaiseError(h, kErrBadFunctionCode);
    if (result.text.empty() && emptyError != 0)
        RaiseError(h, emptyError);
    return std::move(result.text);
}

void MakeCurrent(ViewHandle &h, const char *bytes, size_t length) {
    h.record.assign(bytes, std::min<size_t>(length, kViewMaxDataLength));
}

void TakeNextRecord(ViewHandle &h) {
    if (h.next >= h.held.size()) {
        RuntimeCommand call(ORX_VIEWS_CALL_METHOD, h.object, "ReadBlock$");
        call.Integer(kBlockRequest);
        CommandResult result = call.Run();
        if (result.badText)
            RaiseError(h, kErrBufferContents);
        if (!result.ok || !result.hasText)
            RaiseError(h, kErrBadFunctionCode);
        std::vector<RecordSpan> records;
        if (!ParseRecordBlock(reinterpret_cast<const uint8_t *>(result.text.data()), result.text.size(), records))
            RaiseError(h, kErrBufferContents);
        h.block = std::move(result.text);
        h.held = std::move(records);
        h.next = 0;
        h.current = 0;
        if (h.held.empty())
            RaiseError(h, kErrEndOfFile);
    }
    const RecordSpan span = h.held[h.next];
    if (span.length == 0)
        RaiseError(h, kErrEndOfFile); // stays the next record: the end again
    ++h.next;
    h.current = h.next;
    MakeCurrent(h, h.block.data() + span.offset, span.length);
}

class ViewDriver : public Driver {
  public:
    int32_t Close(Handle &hb) const override {
        ViewHandle &h = View(hb);
        // Outside the environment's section: an open holds the views
        // section while it takes the environment's.
        if (h.object != 0)
            RuntimeCommand(ORX_VIEWS_DROP_OBJECT, h.object, "").Run();
        h.object = 0;
        CountOpenViews(-1);
        Environment &env = *h.env;
        EnvSection section(env);
        DestroyHandle(&h);
        return 0;
    }

    int32_t Dict(Handle &h, int32_t kind, void *buffer, int32_t size) const override {
        if (kind < 0)
            RaiseError(h, kErrInvalidKey);
        if (kind == 0)
            return 1;
        RuntimeCommand call(ORX_VIEWS_CALL_METHOD, View(h).object, "GetFakeDictEntry$");
        call.Integer(kind);
        const std::string entry = MethodText(h, call, kErrInvalidKey);
        const size_t copied = buffer && size > 0 ? std::min<size_t>(entry.size(), static_cast<size_t>(size)) : 0;
        if (copied)
            std::memcpy(buffer, entry.data(), copied);
        return static_cast<int32_t>(copied);
    }

    int32_t Seek(Handle &hb, const uint8_t *key, int32_t keyLength, int32_t keyNumber) const override {
        ViewHandle &h = View(hb);
        RuntimeCommand call(ORX_VIEWS_CALL_METHOD, h.object, "ReadFirst$");
        call.Text(key && keyLength > 0 ? std::string(reinterpret_cast<const char *>(key), keyLength) : std::string());
        call.Integer(keyNumber - 1);
        // Reads go on where the seek placed the runtime, also when it found
        // no equal key: what was held before is no longer next.
        h.block.clear();
        h.held.clear();
        h.next = 0;
        h.current = 0;
        const std::string found = MethodText(h, call, kErrInvalidKey);
        MakeCurrent(h, found.data(), found.size());
        return 0;
    }

    int32_t SetPos(Handle &hb, int32_t position) const override {
        ViewHandle &h = View(hb);
        if (position == 0)
            return -1;
        if (static_cast<size_t>(position) == h.current && position > 0)
            return 0;
        if (position < 0 || static_cast<size_t>(position) > h.held.size() || h.held[position - 1].length == 0)
            RaiseError(h, kErrBadRecordOffset);
        const RecordSpan span = h.held[position - 1];
        h.current = static_cast<size_t>(position);
        h.next = h.current;
        MakeCurrent(h, h.block.data() + span.offset, span.length);
        return 0;
    }

    int32_t Read(Handle &hb, void *out, int32_t size, int32_t mode, int32_t offset,
                 int32_t /*recordNumber: not used*/) const override {
        ViewHandle &h = View(hb);
        if (mode & ORK_READ_LOCK)
            h.callAskedLocks = true;
        if (offset < 0)
            RaiseError(h, kErrBadRecordOffset);
        switch (mode & ~kModeLockBits) {
        case 1:
            break;
        case 2:
            TakeNextRecord(h);
            break;
        default:
            RaiseError(h, kErrBadFunctionCode);
        }
        // The key part is empty: the copy is the record alone.
        const int32_t total = static_cast<int32_t>(h.record.size());
        if (!out)
            return total;
        const int32_t copied = std::min(std::max(size, 0), total);
        if (copied > 0)
            std::memcpy(out, h.record.data(), static_cast<size_t>(copied));
        return size < total ? -2 : total;
    }

    int32_t GetKey(Handle &hb, void *out, int32_t size, int32_t keyNumber) const override {
        ViewHandle &h = View(hb);
        RuntimeCommand call(ORX_VIEWS_CALL_METHOD, h.object, "GetKey$");
        call.Integer(keyNumber - 1);
        std::string key = MethodText(h, call, kErrInvalidKey);
        key.resize(std::min(key.size(), kViewLongestKey));
        h.key = key;
        if (!out || size <= 0)
            return static_cast<int32_t>(key.size());
        const size_t copied = std::min(key.size(), static_cast<size_t>(size));
        std::memcpy(out, key.data(), copied);
        if (copied < static_cast<size_t>(size))
            static_cast<char *>(out)[copied] = '\0';
        return static_cast<int32_t>(copied);
    }

    int32_t RestrictedRead(Handle &h, const RestrictedReadArgs &args) const override {
        if (args.keyBuffer && args.limitKeyLength > 0)
            std::memset(args.keyBuffer, 0, static_cast<size_t>(args.limitKeyLength));
        if (args.keyLengthOut)
            *args.keyLengthOut = 0;
        try {
            return Read(h, args.buffer, args.bufferSize, args.readMode, 0, 0);
        } catch (const RaisedError &raised) {
            if (raised.number == kErrEndOfFile)
                return kEndOfRange;
            throw;
        }
    }

    bool TakeRestriction(Handle &h, int32_t slot, const RestrictionFields *fields) const override {
        const int32_t object = View(h).object;
        if (slot == -1) {
            if (!RuntimeCommand(ORX_VIEWS_CALL_METHOD, object, "ClearRestrict").Run().ok)
                RaiseError(h, kErrBadFunctionCode);
            return true;
        }
        if (slot < 0 || slot >= kRestrictionSlots || !fields || fields->valueLength < 0 ||
            (fields->valueLength > 0 && !fields->value))
            RaiseError(h, kErrLength);
        int32_t op = fields->op;
        if (op & kNumericOperator)
            op = (op & ~0xFF00) | (op & 0x7F00);
        RuntimeCommand call(ORX_VIEWS_CALL_METHOD, object, "Restrict");
        call.Integer(fields->field).Integer(op);
        call.Text(fields->valueLength > 0 ? std::string(static_cast<const char *>(fields->value),
                                                        static_cast<size_t>(fields->valueLength))
                                          : std::string());
        if (!call.Run().ok)
            RaiseError(h, kErrBadFunctionCode);
        return true;
    }

    HandleFacts Facts(const Handle &hb) const override {
        const ViewHandle &h = View(hb);
        HandleFacts facts;
        facts.separator = kDefaultSeparator;
        facts.currentKey = reinterpret_cast<const uint8_t *>(h.key.data());
        facts.maxDataLength = kViewMaxDataLength;
        facts.recordCount = OpenViewCount();
        facts.recordBufferLength = kViewRecordBufferLength;
        return facts;
    }
};

} // namespace

const Driver &TheViewDriver() {
    static const Driver *driver = new ViewDriver;
    return *driver;
}

} // namespace orx
