// The indexed-file driver.
//
// How this driver behaves where the format leaves a choice (see also
// indexed_header.h):
// - Records must end at or below 2 GiB (kIndexedAddressLimit). A read of a
//   record beyond that gives error 4 (no such record can be in the file), a
//   write there error 24 (the file is full). Offsets are computed in 64 bits,
//   so no record limit or count can make a seek land somewhere wrong.
// - Read mode bit 0x1000 locks the record read (LockRecord over its L bytes,
//   error 23 when it stays busy) and keeps that lock (KeepRecordLock) until
//   ORK_UnlockRecord, a read with 0x2000, a write, or the close. A read that
//   fails after taking the lock gives it up again.
// - Read's record-number argument is an absolute record number; 0 means "not
//   given" (record 0 is reached through Seek or SetPos). Like Seek, it sets
//   the current record even when the read then fails.
// - Data longer than L is refused with error 7 before anything is written.
// - Write re-reads the header; a header whose magic or record length changed
//   under the handle gives error 29 instead of writing with the wrong L.
// - GetKey never writes past the buffer size it is given.
#include "indexed_driver.h"
#include "indexed.h"

#include "core/errors.h"
#include "core/locks.h"
#include "core/restrict.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orx {
namespace {

constexpr int32_t kLargestKeyNumber = 99999999; // eight digits

// Writes n as eight decimal digits (its low eight digits when it has more;
// zeros when it is negative).
void PutDigits(uint8_t *out, int64_t n) {
    uint64_t rest = n < 0 ? 0 : static_cast<uint64_t>(n);
    for (int i = static_cast<int>(kIndexedKeyDigits) - 1; i >= 0; --i) {
        out[i] = static_cast<uint8_t>('0' + rest % 10);
        rest /= 10;
    }
}

void SetCurrent(IndexedHandle &h, int32_t n) {
    h.current = n;
    PutDigits(h.key, n);
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Releases the record lock in hand when an operation fails after taking it.
class LockInHandGuard {
  public:
    explicit LockInHandGuard(Handle &h, bool armed = true) : h_(h), armed_(armed) {}
    ~LockInHandGuard() {
        if (armed_)
            ReleaseRecordLock(h_);
    }
    void Disarm() { armed_ = false; }

  private:
    Handle &h_;
    bool armed_;
};

class IndexedDriver : public Driver {
  public:
    int32_t Close(Handle &h) const override {
        {
            FileSection section(h);
            ReleaseRecordLock(h);
            ReleaseKeptLocks(h, -1);
        }
        Environment &env = *h.env;
        EnvSection section(env);
        platform::CloseDataFile(h.fcb->fd);
        h.fcb->fd = -1;
        DestroyHandle(&h); // unlinks and frees the handle with its block
        return 0;
    }

    int32_t Seek(Handle &hb, const uint8_t *key, int32_t keyLength, int32_t keyNumber) const override {
        IndexedHandle &h = Indexed(hb);
        if (keyNumber != 0 && keyNumber != 1)
            RaiseError(h, kErrKeyNumber);
        if (keyLength < 0 || keyLength > static_cast<int32_t>(kIndexedKeyDigits))
            RaiseError(h, kErrLength);
        int32_t n = 0;
        for (int32_t i = 0; i < keyLength; ++i) {
            if (!IsDigit(key[i]))
                RaiseError(h, kErrKeyNumber);
            n = n * 10 + (key[i] - '0'); // at most eight digits: fits
        }
        SetCurrent(h, n);
        return 0;
    }

    int32_t Write(Handle &hb, const uint8_t *record, int32_t length, const uint8_t *key, int32_t keyLength,
                  int32_t /*writeMode: not used*/, int32_t /*extra*/) const override {
        IndexedHandle &h = Indexed(hb);
        IndexedFileControlBlock &f = h.block();
        FileSection section(h);
        if (length < 0 || length > f.recordLength || keyLength < 0)
            RaiseError(h, kErrLength);

        // 1. The header as it is now (another process may have appended).
        IndexedHeader header = ReadHeaderNow(h);
        f.recordLimit = header.recordLimit;
        f.recordCount = header.recordCount;

        // 2. The target number; saturated, since anything above the count fails.
        int64_t n = 0;
        for (int32_t i = 0; i < keyLength; ++i) {
            if (!IsDigit(key[i]))
                RaiseError(h, kErrKeyNumber);
            n = std::min<int64_t>(n * 10 + (key[i] - '0'), int64_t{1} << 40);
        }

        // 3. Within the records or one past them, below the limit and within
        // the part of the file that offsets can reach.
        if (n > f.recordCount)
            RaiseError(h, kErrEndOfFile);
        if (f.recordLimit != 0 && n >= f.recordLimit)
            RaiseError(h, kErrFileFull);
        const int64_t offset = IndexedRecordOffset(f.recordLength, n);
        if (offset < 0)
            RaiseError(h, kErrFileFull);

        // 4. The record lock.
        if (LockRecord(h, offset, f.recordLength) == kErrBusy)
            RaiseError(h, kErrBusy);
        LockInHandGuard unlockOnFailure(h);

        // 5. The record, zero-filled to L.
        uint8_t *buffer = h.record.get();
        std::memset(buffer, 0, f.recordLength);
        if (length > 0)
            std::memcpy(buffer, record, static_cast<size_t>(length));
        if (!platform::SeekTo(f.fd, offset))
            RaiseError(h, kErrSeekFailed);
        if (platform::WriteAt(f.fd, offset, buffer, f.recordLength) != f.recordLength)
            RaiseError(h, kErrWriteFailed);

        // 6. An append counts the record in the header.
        if (n == f.recordCount) {
            header.recordCount = f.recordCount + 1;
            uint8_t raw[kIndexedHeaderSize];
            EncodeIndexedHeader(header, raw);
            if (!platform::SeekTo(f.fd, 0))
                RaiseError(h, kErrSeekFailed);
            if (platform::WriteAt(f.fd, 0, raw, sizeof raw) != sizeof raw)
                RaiseError(h, kErrIndexedHeader);
            f.recordCount = header.recordCount;
        }

        // 7.
        SetCurrent(h, static_cast<int32_t>(n));
        unlockOnFailure.Disarm();
        ReleaseRecordLock(h);
        ReleaseKeptLocks(h, -1);
        return 0;
    }

    int32_t SetPos(Handle &h, int32_t position) const override {
        SetCurrent(Indexed(h), position);
        return 0;
    }

    int32_t GetPos(Handle &h) const override { return Indexed(h).current; }

    int32_t Read(Handle &hb, void *out, int32_t size, int32_t mode, int32_t offsetWord,
                 int32_t recordNumber) const override {
        IndexedHandle &h = Indexed(hb);
        IndexedFileControlBlock &f = h.block();
        FileSection section(h);

        // 1. A read that asks for the record lock.
        const bool lockIt = (mode & ORK_READ_LOCK) != 0;
        if (lockIt)
            h.callAskedLocks = true;

        // 2.
        if (offsetWord != 0)
            RaiseError(h, kErrBadRecordOffset);

        // 3.
        int64_t step = 0;
        if (recordNumber != 0) {
            SetCurrent(h, recordNumber);
        } else {
            switch (mode & ~(ORK_READ_LOCK | ORK_READ_UNLOCK_ALL)) {
            case 1:
                step = 0;
                break;
            case 2:
                step = 1;
                break;
            case 3:
                step = -1;
                break;
            default:
                RaiseError(h, kErrBadFunctionCode);
            }
        }

        // 4. Records 0 .. count (number count is there only when someone
        // appended since this handle last saw the header).
        const int64_t target = int64_t{h.current} + step;
        if (target < 0 || target > f.recordCount)
            RaiseError(h, kErrEndOfFile);
        const int64_t offset = IndexedRecordOffset(f.recordLength, target);
        if (offset < 0)
            RaiseError(h, kErrEndOfFile);

        // 5.
        if (mode & ORK_READ_UNLOCK_ALL)
            ReleaseKeptLocks(h, -1);
        if (lockIt && LockRecord(h, offset, f.recordLength) == kErrBusy)
            RaiseError(h, kErrBusy);
        LockInHandGuard unlockOnFailure(h, lockIt);
        uint8_t *buffer = h.record.get();
        if (platform::ReadAt(f.fd, offset, buffer, f.recordLength) != f.recordLength)
            RaiseError(h, kErrEndOfFile);
        unlockOnFailure.Disarm();
        if (lockIt)
            KeepRecordLock(h);

        // 6.
        SetCurrent(h, static_cast<int32_t>(target));

        // 7. The eight key digits, then the record.
        const int32_t total = static_cast<int32_t>(kIndexedKeyDigits) + f.recordLength;
        if (!out)
            return total;
        auto *bytes = static_cast<uint8_t *>(out);
        const int32_t keyPart = std::min<int32_t>(size, kIndexedKeyDigits);
        std::memcpy(bytes, h.key, static_cast<size_t>(keyPart));
        const int32_t recordPart = std::min<int32_t>(size - keyPart, f.recordLength);
        if (recordPart > 0)
            std::memcpy(bytes + keyPart, buffer, static_cast<size_t>(recordPart));
        return size < total ? -2 : total;
    }

    int32_t UnlockRecord(Handle &hb, int32_t offset) const override {
        IndexedHandle &h = Indexed(hb);
        FileSection section(h);
        int64_t where = offset;
        if (offset == 0)
            where = kIndexedFirstRecord + int64_t{h.block().recordLength} * h.current;
        ReleaseKeptLocks(h, where);
        return 0;
    }

    int32_t GetKey(Handle &hb, void *out, int32_t size, int32_t /*keyNumber: not used*/) const override {
        IndexedHandle &h = Indexed(hb);
        const bool fits = h.current >= 0 && h.current <= kLargestKeyNumber;
        char text[kIndexedKeyDigits + 1] = {};
        if (fits)
            PutDigits(reinterpret_cast<uint8_t *>(text), h.current);
        if (out && size > 0) {
            const size_t length = fits ? kIndexedKeyDigits + 1 : 1; // digits and NUL, or NUL
            std::memcpy(out, text, std::min<size_t>(length, static_cast<size_t>(size)));
        }
        return fits ? static_cast<int32_t>(kIndexedKeyDigits) : 0;
    }

    int32_t RestrictedRead(Handle &h, const RestrictedReadArgs &args) const override {
        return GenericRestrictedRead(h, args);
    }

    HandleFacts Facts(const Handle &hb) const override {
        const IndexedHandle &h = Indexed(hb);
        const IndexedFileControlBlock &f = h.block();
        HandleFacts facts; // no header option makes reads take a header lock
        facts.separator = f.separator;
        facts.keyAreaLength = static_cast<int32_t>(kIndexedKeyDigits);
        facts.currentKey = h.key;
        facts.currentKeyLength = static_cast<int32_t>(kIndexedKeyDigits);
        facts.maxDataLength = f.recordLength;
        facts.recordCount = static_cast<int32_t>(f.recordCount);
        facts.keyBufferLength = static_cast<int32_t>(kIndexedKeyBufferLength);
        facts.recordBufferLength = f.recordLength;
        return facts;
    }

    // One key "#1": the record number in eight digits, over the key area.
    bool Describe(Handle &hb, FileLayout &out) const override {
        FileSection section(hb);
        const IndexedHeader header = ReadHeaderNow(Indexed(hb));
        out.formatCode = 1;
        out.recordLimit[0] = header.recordLimit;
        out.recordCount[0] = header.recordCount;
        out.options1 = header.flags;
        out.maxDataLength = header.recordLength;
        out.primaryKeyLength = static_cast<int32_t>(kIndexedKeyDigits);
        out.separator = SeparatorOf(header);
        KeyLayout key;
        key.length = static_cast<int32_t>(kIndexedKeyDigits);
        key.name = "#1";
        key.segments.push_back({static_cast<uint8_t>(kIndexedKeyDigits), 0, 0, 0xFF, 0});
        out.keys = {key};
        return true;
    }
};

} // namespace

// Never destroyed, like the other drivers: handles left open at process
// exit are closed through it.
const Driver &TheIndexedDriver() {
    static const Driver *driver = new IndexedDriver;
    return *driver;
}

IndexedHeader ReadHeaderNow(IndexedHandle &h) {
    const IndexedFileControlBlock &f = h.block();
    uint8_t raw[kIndexedHeaderSize];
    IndexedHeader header;
    if (!platform::SeekTo(f.fd, 0) || platform::ReadAt(f.fd, 0, raw, sizeof raw) != sizeof raw ||
        DecodeIndexedHeader(raw, sizeof raw, header) != IndexedHeaderStatus::Ok ||
        header.recordLength != f.recordLength)
        RaiseError(h, kErrIndexedHeader);
    return header;
}

Handle *OpenIndexed(const OpenRequest &request) {
    const int fd = request.fd;
    // 1. The header.
    uint8_t raw[kIndexedHeaderSize];
    IndexedHeader header;
    const int64_t got = platform::ReadAt(fd, 0, raw, sizeof raw);
    switch (DecodeIndexedHeader(raw, got < 0 ? 0 : static_cast<size_t>(got), header)) {
    case IndexedHeaderStatus::Ok:
        break;
    case IndexedHeaderStatus::ZeroLength:
        platform::CloseDataFile(fd);
        RaiseOpenError(kErrIndexedHeader);
    case IndexedHeaderStatus::TooShort:
    case IndexedHeaderStatus::BadMagic:
        platform::CloseDataFile(fd);
        RaiseOpenError(kErrBadFileType);
    }

    // 2. The handle with its buffers and its own file control block.
    std::unique_ptr<IndexedHandle> h(new (std::nothrow) IndexedHandle);
    if (h) {
        h->ownBlock.reset(new (std::nothrow) IndexedFileControlBlock);
        h->record.reset(new (std::nothrow) uint8_t[header.recordLength]());
    }
    if (!h || !h->ownBlock || !h->record) {
        platform::CloseDataFile(fd);
        RaiseOpenError(kErrNoMemory);
    }

    // 3.
    IndexedFileControlBlock &f = *h->ownBlock;
    f.fd = fd;
    f.resolvedPath = request.resolvedName;
    f.recordLength = header.recordLength;
    f.recordLimit = header.recordLimit;
    f.recordCount = header.recordCount;
    f.separator = SeparatorOf(header);
    h->fcb = &f;
    h->driver = &TheIndexedDriver();
    h->env = request.env;
    h->openedForWriting = request.openedForWriting;
    h->type = kTypeIndexed;
    h->mode = 0;

    // 4.
    try {
        RegisterHandle(*h);
    } catch (const RaisedError &) {
        platform::CloseDataFile(fd);
        throw;
    }
    return h.release();
}

void RegisterIndexedDriver(DriverRegistry &registry) {
    registry.AddType(kTypeIndexed, &OpenIndexed);
    registry.AddMagic("[Orxind]", kTypeIndexed);
    registry.AddMagic("[Lemind]", kTypeIndexed);
}

} // namespace orx
