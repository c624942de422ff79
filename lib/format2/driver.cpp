// The format-2 driver table.
#include "format2.h"

#include "core/errors.h"
#include "core/locks.h"
#include "core/restrict.h"

#include <cstring>

namespace orx::f2 {
namespace {

// Each entry casts the generic handle to a format-2 one and forwards to the matching format-2
// function, returning its result.
class Format2Driver : public Driver {
  public:
    int32_t Close(Handle &h) const override { return CloseFormat2(AsFormat2(h)); }
    int32_t Dict(Handle &h, int32_t index, void *buffer, int32_t size) const override {
        return DictSlot(AsFormat2(h), index, buffer, size);
    }
    int32_t Seek(Handle &h, const uint8_t *key, int32_t length, int32_t keyNumber) const override {
        return SeekSlot(AsFormat2(h), key, length, keyNumber);
    }
    int32_t Write(Handle &h, const uint8_t *data, int32_t length, const uint8_t *key, int32_t keyLength,
                  int32_t mode, int32_t offset) const override {
        return WriteSlot(AsFormat2(h), data, length, key, keyLength, mode, offset);
    }
    // The last argument is ignored; removal goes by key alone.
    int32_t Remove(Handle &h, const uint8_t *key, int32_t keyLength, int32_t) const override {
        return RemoveSlot(AsFormat2(h), key, keyLength);
    }
    int32_t CommitTX(Handle &h) const override { return CommitFormat2(AsFormat2(h)); }
    int32_t RollbackTX(Handle &h) const override { return RollbackFormat2(AsFormat2(h)); }
    // Transactions are kept by this driver, so CommitTX and RollbackTX are used.
    bool KeepsTransactions() const override { return true; }
    int32_t SetPos(Handle &h, int32_t position) const override { return SetPosSlot(AsFormat2(h), position); }
    int32_t GetPos(Handle &h) const override { return GetPosSlot(AsFormat2(h)); }
    int32_t Read(Handle &h, void *buffer, int32_t size, int32_t mode, int32_t offset,
                 int32_t address) const override {
        return ReadSlot(AsFormat2(h), buffer, size, mode, offset, static_cast<uint32_t>(address));
    }
    int32_t RawReadMode(Handle &h, int32_t on) const override { return RawReadModeSlot(AsFormat2(h), on); }
    int32_t UnlockRecord(Handle &h, int32_t address) const override {
        // Holds the file section while the kept locks for the address are given up; the call
        // reports 0.
        FileSection section(h);
        ReleaseKeptLocks(h, address);
        return 0;
    }
    int32_t GetKey(Handle &h, void *buffer, int32_t size, int32_t keyNumber) const override {
        return GetKeySlot(AsFormat2(h), buffer, size, keyNumber);
    }
    int32_t KeyAdjust(Handle &h, uint8_t *key, int32_t length, int32_t keyNumber) const override {
        return KeyAdjustSlot(AsFormat2(h), key, length, keyNumber);
    }
    int32_t DictAdd(Handle &h, int32_t index, const void *contents, int32_t length) const override {
        // Dictionary items are records in the same chain form as the key descriptions.
        return AddChainRecord(AsFormat2(h), kDictionaryBlock, index, static_cast<const uint8_t *>(contents), length);
    }
    void PasswordWillBeSet(Handle &h, const uint8_t *item, int32_t length) const override {
        // Runs before the password is set, so the blocks can be marked changed and committed with
        // the password item.
        PrepareCipher(AsFormat2(h), item, length);
    }
    int32_t DropKey(Handle &h, int32_t key) const override { return DropKeySlot(AsFormat2(h), key); }
    int32_t LockHeader(Handle &h) const override {
        TakeHeaderLock(AsFormat2(h));
        return 0;
    }
    int32_t UnlockHeader(Handle &h, int32_t force, int32_t commit) const override {
        // The caller's integer flags become booleans: any nonzero value means yes.
        ReleaseHeaderLock(AsFormat2(h), force != 0, commit != 0);
        return 0;
    }
    void AbandonCall(Handle &h) const noexcept override { AbandonOperation(AsFormat2(h)); }
    int32_t RestrictedRead(Handle &h, const RestrictedReadArgs &args) const override {
        RecordTraits traits;
        if (AsFormat2(h).layout().separator < 0)
            traits.marks = FieldMarks::LengthPrefix;
        traits.describedKeyLength = [](const Handle &handle) {
            const Format2Handle &f = static_cast<const Format2Handle &>(handle);
            // The stored key length of the handle's current key, as the layout describes it.
            return static_cast<size_t>(f.layout().keys[f.current.key].length);
        };
        return GenericRestrictedRead(h, args, traits);
    }
    bool Describe(Handle &h, FileLayout &out) const override {
        DescribeLayout(AsFormat2(h), out);
        return true;
    }
    bool PasswordIdentity(const Handle &h, uint8_t identity[4]) const override {
        std::memcpy(identity, static_cast<const Format2Handle &>(h).file().identity, 4);
        return true;
    }
    HandleFacts Facts(const Handle &h) const override {
        const Format2Handle &f = static_cast<const Format2Handle &>(h);
        const Layout &layout = f.layout();
        HandleFacts facts;
        facts.separator = layout.separator;
        facts.readsLockHeader = (layout.options2 & kOptReadsLock) != 0;
        facts.keyAreaLength = layout.primaryKeyLength;
        facts.currentKey = f.current.value.data() + 1;
        // Byte 0 of the current value holds its length, with the key after it; the end marker
        // means no current key, so the length is 0.
        facts.currentKeyLength = f.current.value[0] == keyed::kEndMarker ? 0 : f.current.value[0];
        facts.maxDataLength = layout.maxDataLength;
        // The record count is the 32-bit word 12 bytes past the key roots in the header tables.
        facts.recordCount = static_cast<int32_t>(keyed::Get32(f.file().tables.data() + 4 * layout.keyCount + 12));
        facts.keyBufferLength = static_cast<int32_t>(layout.keyBuffer);
        facts.recordBufferLength = static_cast<int32_t>(layout.records.RecordBuffer());
        return facts;
    }
};

} // namespace

const Driver &TheDriver() {
    // Never destroyed: handles still open at process exit are closed through
    // it after static destructors have begun.
    static const Driver *driver = new Format2Driver;
    // Every caller gets the same driver object.
    return *driver;
}

} // namespace orx::f2
