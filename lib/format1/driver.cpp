// The format-1 driver table.
#include "format1.h"

#include "core/errors.h"
#include "core/locks.h"
#include "core/restrict.h"
#include "reads.h"

#include <cstring>

namespace orx::f1 {
namespace {

// Adapts each generic driver call to the matching format-1 function. It turns the Handle into a
// Format1Handle through AsFormat1, or through a static_cast in the const methods.
class Format1Driver : public Driver {
  public:
    int32_t Close(Handle &h) const override { return CloseFormat1(AsFormat1(h)); }
    int32_t Dict(Handle &h, int32_t index, void *buffer, int32_t size) const override {
        return DictionaryRead(AsFormat1(h), index, buffer, size);
    }
    int32_t Seek(Handle &h, const uint8_t *key, int32_t length, int32_t keyNumber) const override {
        return SeekSlot(AsFormat1(h), key, length, keyNumber);
    }
    int32_t Write(Handle &h, const uint8_t *data, int32_t length, const uint8_t *key, int32_t keyLength,
                  int32_t mode, int32_t offset) const override {
        return WriteSlot(AsFormat1(h), data, length, key, keyLength, mode, offset);
    }
    int32_t Remove(Handle &h, const uint8_t *key, int32_t keyLength, int32_t sequence) const override {
        return RemoveSlot(AsFormat1(h), key, keyLength, sequence);
    }
    int32_t CommitTX(Handle &h) const override { return CommitFormat1(AsFormat1(h)); }
    int32_t RollbackTX(Handle &h) const override { return RollbackFormat1(AsFormat1(h)); }
    int32_t SetPos(Handle &h, int32_t position) const override { return SetPosSlot(AsFormat1(h), position); }
    int32_t GetPos(Handle &h) const override { return GetPosSlot(AsFormat1(h)); }
    int32_t Read(Handle &h, void *buffer, int32_t size, int32_t mode, int32_t offset,
                 int32_t address) const override {
        return ReadSlot(AsFormat1(h), buffer, size, mode, offset, address);
    }
    int32_t RawReadMode(Handle &h, int32_t on) const override { return RawReadModeSlot(AsFormat1(h), on); }
    int32_t UnlockRecord(Handle &h, int32_t offset) const override {
        Format1Handle &f = AsFormat1(h);
        ClearLastRecord(f);
        TakeHeaderLock(f);
        // An offset of 0 releases the locks kept for the saved position's record; any other offset
        // names the record itself.
        ReleaseKeptLocks(f, offset == 0 ? static_cast<int64_t>(f.saved.recordAddress) : offset);
        ReleaseHeaderLock(f, true);
        return 0;
    }
    int32_t GetKey(Handle &h, void *buffer, int32_t size, int32_t keyNumber) const override {
        return GetKeySlot(AsFormat1(h), buffer, size, keyNumber);
    }
    int32_t KeyAdjust(Handle &h, uint8_t *key, int32_t length, int32_t keyNumber) const override {
        return KeyAdjustSlot(AsFormat1(h), key, length, keyNumber);
    }
    int32_t DictAdd(Handle &h, int32_t index, const void *contents, int32_t length) const override {
        return DictionaryAdd(AsFormat1(h), index, contents, length);
    }
    // Every format-1 file has an identity, copied from the open file, so this always reports
    // success.
    bool PasswordIdentity(const Handle &h, uint8_t identity[4]) const override {
        std::memcpy(identity, static_cast<const Format1Handle &>(h).file().identity, 4);
        return true;
    }
    void PasswordSet(Handle &h, const uint8_t *item, int32_t length) const override {
        // Only items at least two bytes long whose first byte is 2 or 3 re-encipher the existing
        // blocks. The bytes after the first one are passed on, and other items are ignored.
        if (length > 1 && (item[0] == 2 || item[0] == 3))
            EncipherExistingBlocks(AsFormat1(h), item + 1, static_cast<size_t>(length - 1));
    }
    int32_t DropKey(Handle &h, int32_t key) const override { return DropKeySlot(AsFormat1(h), key); }
    int32_t LockHeader(Handle &h) const override {
        TakeHeaderLock(AsFormat1(h));
        return 0;
    }
    int32_t UnlockHeader(Handle &h, int32_t force, int32_t) const override {
        ReleaseHeaderLock(AsFormat1(h), force != 0);
        return 0;
    }
    void AbandonCall(Handle &h) const noexcept override { AbandonOperation(AsFormat1(h)); }
    int32_t RestrictedRead(Handle &h, const RestrictedReadArgs &args) const override {
        RecordTraits traits;
        // A file without a separator byte marks its fields with length prefixes instead.
        if (AsFormat1(h).layout().separator < 0)
            traits.marks = FieldMarks::LengthPrefix;
        // The key length reported is the described length of the handle's current key, read at
        // call time rather than captured now.
        traits.describedKeyLength = [](const Handle &handle) {
            const Format1Handle &f = static_cast<const Format1Handle &>(handle);
            return static_cast<size_t>(f.layout().keys[f.currentKeyNumber].length);
        };
        return GenericRestrictedRead(h, args, traits);
    }
    HandleFacts Facts(const Handle &h) const override {
        const Format1Handle &f = static_cast<const Format1Handle &>(h);
        const Layout &layout = f.layout();
        HandleFacts facts;
        facts.separator = layout.separator;
        // Bit kOpt2ReadsLock of option flags 2 (header byte 255) decides whether reads take the
        // header lock.
        facts.readsLockHeader = (f.file().header[255] & kOpt2ReadsLock) != 0;
        facts.keyAreaLength = layout.primaryKeyLength;
        // The facts point one byte into the current key buffer, past its first byte. CountedLength
        // works out the length from the whole buffer.
        facts.currentKey = f.currentKey.data() + 1;
        facts.currentKeyLength = CountedLength(f, f.currentKey.data());
        facts.maxDataLength = layout.maxDataLength;
        facts.recordCount = static_cast<int32_t>(f.file().recordCount);
        facts.keyBufferLength = layout.keyBufferLength;
        facts.recordBufferLength = layout.recordBufferLength;
        return facts;
    }
    // Format-1 handles report transaction support, so CommitTX and RollbackTX reach CommitFormat1
    // and RollbackFormat1.
    bool KeepsTransactions() const override { return true; }
    bool Describe(Handle &h, FileLayout &out) const override {
        DescribeLayout(AsFormat1(h), out);
        return true;
    }
};

} // namespace

const Driver &TheDriver() {
    // Never destroyed: handles still open at process exit are closed through
    // it after static destructors have begun.
    static const Driver *driver = new Format1Driver;
    return *driver;
}

} // namespace orx::f1
