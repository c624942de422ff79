// The library's spine: environments, handles, file control blocks and the
// table of driver operations through which every file type is served.
#pragma once

#include "../platform/platform.h"

#include <orxio/orxio.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace orx {

struct Environment;
struct Handle;
struct Restrictions; // restriction slots of a handle (restrict.h)
struct RestrictionFields;
struct FileControlBlock;
class Driver;

// Type numbers of the drivers.
enum FileType : int32_t {
    kTypeFormat1 = ORK_TYPE_KEYED,
    kTypeIndexed = ORK_TYPE_INDEXED,
    kTypeFormat2 = ORK_TYPE_KEYED2,
    kTypeView = ORK_TYPE_VIEW,
    kTypeRemote = ORK_TYPE_REMOTE,
    kTypeRemoteCached = ORK_TYPE_REMOTE_CACHED,
};

// Handle mode word bits.
constexpr uint32_t kModeDead = 0x100;     // every entry point fails with error 2
constexpr uint32_t kModeReadOnly = 0x200; // writes fail with error 19

// File control block state word bits owned by the core. The bit for "this
// call asked for record locks" is a field of the handle: a call on another
// handle of the file must not clear it midway. ORGetEnvMode shows it here.
constexpr uint32_t kStateCallAskedLocks = 0x80;
constexpr uint32_t kStateHeaderHeldReadOnly = 0x1000;
constexpr uint32_t kStateHeaderHeldWriter = 0x2000;

// Lock-behaviour bits (environment mode 3).
constexpr int32_t kLockOnlyWhenAsked = ORK_LOCK_ONLY_WHEN_ASKED;
constexpr int32_t kLockNoWaitRecord = ORK_LOCK_NO_WAIT_RECORD;
constexpr int32_t kLockNoWaitHeader = ORK_LOCK_NO_WAIT_HEADER;

// A byte-range record lock; length 0 means none.
struct RecordLock {
    int64_t offset = 0;
    int64_t length = 0;
};

// Record locks kept beyond a call: a chain of blocks of twenty.
struct KeptLockBlock {
    static constexpr int kCapacity = 20;
    std::unique_ptr<KeptLockBlock> next;
    int count = 0;
    int64_t offsets[kCapacity] = {};
    int64_t lengths[kCapacity] = {};
    KeptLockBlock *previous = nullptr;
    uint64_t ordinal = 0; // grows along the chain: blocks are only added at its end
};

// Where a kept offset lies in the chain, so that finding or releasing one
// does not walk a long transaction's whole list.
struct KeptLockPlace {
    KeptLockBlock *block = nullptr;
    int slot = 0;
};

// State of the block cipher of a protected file.
struct CipherState {
    int startIndex = -1; // -1: no cipher
    uint8_t initialState[8] = {};
    uint8_t mix = 0;
    uint8_t substitution[256] = {};
    uint8_t inverse[256] = {};
};

// One open file's state, shared by the handles of one environment that open
// the same file. Drivers derive their own blocks from it. Threads of the
// environment may work on the file through different handles at once, so
// nothing here belongs to one call: per-call state lives on the handle.
struct FileControlBlock {
    virtual ~FileControlBlock() = default;

    // Set when the open routine makes the block; unchanged afterwards.
    int fd = -1;
    std::string resolvedPath;
    bool largeFileLocks = false; // lock positions of large format-2 files

    // The environment's section.
    FileControlBlock *self = nullptr;

    // The file's section itself, its owner thread (read by other threads to
    // find out who holds it) and the owner's entries through every handle
    // (also read by the release thread, which holds only the environment's
    // section).
    platform::CriticalSection section;
    std::atomic<uint64_t> sectionOwner{0};
    std::atomic<int> nesting{0};

    // The file's section.
    RecordLock lockInHand;
    KeptLockBlock keptLocks;
    std::unordered_multimap<int64_t, KeptLockPlace> keptIndex; // offset -> place in keptLocks
    KeptLockBlock *keptRoom = nullptr; // every block before it is full (null: the first)
    std::unique_ptr<CipherState> cipher; // changed only under the header lock

    // Atomic: most bits change under the file's section, but the release
    // thread asks for a header release without it and calls test bits before
    // they enter it.
    std::atomic<uint32_t> state{0};

    intptr_t callerSlot = 0; // left to the library's caller (the server)
};

// One open file as a caller sees it. Drivers derive their own handles. A
// handle serves one call at a time; different handles of one file may be
// called from different threads at once.
struct Handle {
    Handle();
    virtual ~Handle();

    // Set by the open routine; unchanged while the handle is open.
    Environment *env = nullptr;
    FileControlBlock *fcb = nullptr;
    bool openedForWriting = false;
    int32_t type = 0;
    uint16_t passwordAccess = 0;
    const Driver *driver = nullptr;
    int32_t number = 0; // the number callers know this handle by

    // The environment's section.
    Handle *next = nullptr;
    bool closing = false; // a close has run on it (and, if it is still listed, failed)

    // The owner thread: the thread that holds the file's section through
    // this handle (fileLockOwner is read by other threads to find out).
    std::atomic<uint64_t> fileLockOwner{0};
    int fileLockNesting = 0;

    // The calling thread (one call at a time).
    int32_t error = 0;
    uint32_t mode = 0;
    bool callAskedLocks = false; // this call asked for record locks
    bool abandoning = false; // a failed call is being cleaned up: errors raise no further cleanup
    std::unique_ptr<Restrictions> restrictions; // allocated by the first condition
};

// A caller's context: settings, open handles, the transaction flag. Several
// threads may call into one environment at once.
struct Environment {
    // The process-wide environment list's mutex.
    Environment *next = nullptr;

    // Set when the environment is made; unchanged afterwards.
    int32_t number = 0;

    // Atomic: settings that calls read without a lock, and counters.
    std::atomic<int32_t> keepLocks{0};
    std::atomic<int32_t> fastRead{0};
    std::atomic<int32_t> lockBehaviour{0};
    std::atomic<int32_t> readOnlyFallback{0};
    std::atomic<int32_t> sizeLimitMiB{0};
    std::atomic<int32_t> durableCommits{0}; // format-2 commits flush before and after the header
    std::atomic<int32_t> transactionOpen{0}; // begun and ended under the section
    std::atomic<uint32_t> passCounter{0};
    std::atomic<int32_t> busy{0};
    std::atomic<bool> releaseThreadRunning{false};

    // The section itself: owner is read by other threads to find out who
    // holds it; nesting belongs to the owner.
    platform::CriticalSection section;
    std::atomic<uint64_t> owner{0};
    int nesting = 0;

    // The environment's section.
    Handle *firstHandle ORX_GUARDED_BY(section) = nullptr;
    intptr_t catalog ORX_GUARDED_BY(section) = 0;
    char text6[257] ORX_GUARDED_BY(section) = {};
    char text7[1025] ORX_GUARDED_BY(section) = {};
    char text8[257] ORX_GUARDED_BY(section) = {};
    void *connection ORX_GUARDED_BY(section) = nullptr; // the I/O server connection, when remote
    int32_t serverPort ORX_GUARDED_BY(section) = 0;
    char serverHost[128] ORX_GUARDED_BY(section) = {};
    int32_t serverVersion ORX_GUARDED_BY(section) = 0;

    // Started by an open (environment's section), joined by ShutdownEnv.
    std::thread releaseThread; // gives up header locks kept between calls
};

// What ORGetEnvMode's handle queries report about an open handle, told by
// its driver in one call.
struct HandleFacts {
    int32_t separator = 0;                 // the field separator; -1: fields carry length prefixes
    bool readsLockHeader = false;          // the file's header says reads take the header lock
    int32_t keyAreaLength = 0;             // the primary key area of a record
    const uint8_t *currentKey = nullptr;   // the current key value's bytes
    int32_t currentKeyLength = 0;
    int32_t maxDataLength = 0;             // 0: records hold only the primary key area
    int32_t recordCount = -1;              // low 32 bits; -1: the type keeps no count
    int32_t keyBufferLength = 0;
    int32_t recordBufferLength = 0;
};

// How a file and its keys are built, told by its driver for the catalog's
// file and key descriptions. Option flags are the header bytes as stored.
struct SegmentLayout {
    uint8_t length = 0;
    uint8_t pad = 0;
    int32_t offset = 0;
    int32_t field = 0;
    uint32_t flags = 0;
};

struct KeyLayout {
    int32_t length = 0; // what a caller's key holds: no suffix
    uint32_t flags = 0;
    std::string name;
    std::vector<SegmentLayout> segments;
};

struct FileLayout {
    int32_t formatCode = 0; // 2 format 1, 3 format 2, 1 indexed, 6 view
    uint32_t recordLimit[2] = {}; // low and high words; 0 = no limit
    uint32_t recordCount[2] = {};
    uint32_t headerWord5 = 0, headerWord6 = 0;
    bool hasIdentity = false;
    uint32_t identity = 0;
    uint8_t options1 = 0, options2 = 0;
    bool hasOptions3 = false;
    uint8_t options3 = 0;
    int32_t maxDataLength = 0;
    int32_t blockKiB = 0;
    int32_t primaryKeyLength = 0;
    int32_t separator = 0x8A; // -1: fields carry length prefixes
    std::vector<KeyLayout> keys;
};

// What a restricted read passes to a driver's slot 18.
struct RestrictedReadArgs {
    void *buffer;
    int32_t bufferSize;
    int32_t readMode;
    void *keyBuffer;
    int32_t *keyLengthOut;
    const void *limitKey;
    int32_t limitKeyLength;
    int32_t flags;
};

// The nineteen driver operations. Every operation a driver does not override
// is NotSupported (error 5); UnlockHeader defaults to doing nothing.
class Driver {
  public:
    virtual ~Driver() = default;
    virtual int32_t Close(Handle &h) const = 0;
    virtual int32_t Dict(Handle &h, int32_t kind, void *buffer, int32_t size) const;
    virtual int32_t Seek(Handle &h, const uint8_t *key, int32_t keyLength, int32_t keyNumber) const;
    virtual int32_t Write(Handle &h, const uint8_t *record, int32_t length, const uint8_t *key, int32_t keyLength,
                          int32_t writeMode, int32_t extra) const;
    virtual int32_t Remove(Handle &h, const uint8_t *key, int32_t keyLength, int32_t extra) const;
    virtual int32_t SetPos(Handle &h, int32_t position) const;
    virtual int32_t GetPos(Handle &h) const;
    virtual int32_t CommitTX(Handle &h) const;
    virtual int32_t RollbackTX(Handle &h) const;
    virtual int32_t Read(Handle &h, void *buffer, int32_t size, int32_t mode, int32_t offset,
                         int32_t recordNumber) const;
    virtual int32_t RawReadMode(Handle &h, int32_t on) const;
    virtual int32_t UnlockRecord(Handle &h, int32_t offset) const;
    virtual int32_t GetKey(Handle &h, void *buffer, int32_t size, int32_t keyNumber) const;
    virtual int32_t KeyAdjust(Handle &h, uint8_t *key, int32_t keyLength, int32_t word) const;
    virtual int32_t DictAdd(Handle &h, int32_t kind, const void *buffer, int32_t length) const;
    virtual int32_t LockHeader(Handle &h) const;
    virtual int32_t UnlockHeader(Handle &h, int32_t force, int32_t word) const;
    // Cleans up after a failed call on the calling thread: what the call
    // changed is taken back where the driver can, and the header lock is
    // given up. Never raises. The default releases the header lock.
    virtual void AbandonCall(Handle &h) const noexcept;
    virtual int32_t DropKey(Handle &h, int32_t keyNumber) const;
    virtual int32_t RestrictedRead(Handle &h, const RestrictedReadArgs &args) const;

    // The facts that ORGetEnvMode's handle queries (-10 .. -2) report.
    virtual HandleFacts Facts(const Handle &) const { return {}; }

    // The four identity bytes a file's password checksum covers; false for
    // types without data-file passwords.
    virtual bool PasswordIdentity(const Handle &, uint8_t[4]) const { return false; }

    // Called with the header lock held after a new password item (mode
    // byte, then the stored password) was written.
    virtual void PasswordSet(Handle &, const uint8_t *, int32_t) const {}
    // Called just before the new password item is written, for a driver
    // whose files change to enciphered blocks in the same commit as the item.
    virtual void PasswordWillBeSet(Handle &, const uint8_t *, int32_t) const {}

    // How the file and its keys are built as the header stands now; false
    // for types the catalog does not describe.
    virtual bool Describe(Handle &, FileLayout &) const { return false; }

    // Conditions that the driver hands on to whatever serves its records
    // instead of keeping them in the handle's slots: stores the condition of
    // a slot, or clears them all for slot -1 (fields null), and returns
    // true. False: the library keeps the conditions.
    virtual bool TakeRestriction(Handle &, int32_t /*slot*/, const RestrictionFields * /*fields*/) const {
        return false;
    }

    // Whether CommitTX and RollbackTX are served. Handles of drivers that
    // write at once have nothing to commit and are passed over.
    virtual bool KeepsTransactions() const { return false; }
};

// ---- Errors ----------------------------------------------------------------

// Carries a raised error from any depth to the entry point's recovery point.
struct RaisedError {
    int32_t number;
};

// Abandons the operation: releases the header lock the thread holds through
// the handle, stores the number on the handle and unwinds to the entry point.
[[noreturn]] void RaiseError(Handle &h, int32_t number);

// The cleanup of a failed call (an error raised, memory exhausted, any other
// exception): the driver's AbandonCall when the calling thread is inside the
// handle's file. Runs once: errors raised during the cleanup unwind without
// cleaning up again.
void AbandonFailedCall(Handle &h) noexcept;

// The stub of the driver tables.
[[noreturn]] void NotSupported(Handle &h);

// Fails an open (no handle yet): the number goes to the caller's error slot.
[[noreturn]] void RaiseOpenError(int32_t number);

// ---- Critical sections -----------------------------------------------------

void EnterEnv(Environment &env) ORX_ACQUIRE(env.section);
void LeaveEnv(Environment &env) ORX_RELEASE(env.section);
void EnterFile(Handle &h) ORX_ACQUIRE(h.fcb->section);
void LeaveFile(Handle &h) ORX_RELEASE(h.fcb->section);

// Holds an environment's critical section for a scope.
class ORX_SCOPED_CAPABILITY EnvSection {
  public:
    explicit EnvSection(Environment &env) ORX_ACQUIRE(env.section) : env_(env) { EnterEnv(env_); }
    ~EnvSection() ORX_RELEASE() { LeaveEnv(env_); }
    EnvSection(const EnvSection &) = delete;
    EnvSection &operator=(const EnvSection &) = delete;

  private:
    Environment &env_;
};

// Holds a file's critical section through a handle for a scope.
class ORX_SCOPED_CAPABILITY FileSection {
  public:
    explicit FileSection(Handle &h) ORX_ACQUIRE(h.fcb->section) : h_(h) { EnterFile(h_); }
    ~FileSection() ORX_RELEASE() { LeaveFile(h_); }
    FileSection(const FileSection &) = delete;
    FileSection &operator=(const FileSection &) = delete;

  private:
    Handle &h_;
};

// ---- Handles and environments ---------------------------------------------

// Environment numbers: 0 when every number is taken.
int32_t IssueEnvironmentNumber(Environment &env);

// Number lookups: null for 0, -1, and numbers never issued or retired.
// Unpinned: for the tools and tests, which close nothing while they look.
Environment *FindEnvironment(int32_t number);
Handle *FindHandle(int32_t number);

// A handle or environment pinned for the length of a call: it is not freed
// while the pin lasts. Empty when the number names nothing live. The pin
// count is the number's slot's in the table (number_table.h), which a close
// waits on.
template <class T> class Pinned {
  public:
    Pinned() = default;
    Pinned(T *pinned, std::atomic<int32_t> *pins) : object_(pinned), pins_(pinned ? pins : nullptr) {}
    Pinned(Pinned &&other) noexcept : object_(other.object_), pins_(other.pins_) {
        other.object_ = nullptr;
        other.pins_ = nullptr;
    }
    Pinned &operator=(Pinned &&) = delete;
    ~Pinned() {
        if (pins_)
            pins_->fetch_sub(1, std::memory_order_release);
    }
    T *get() const { return object_; }
    T &operator*() const { return *object_; }
    T *operator->() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

  private:
    T *object_ = nullptr;
    std::atomic<int32_t> *pins_ = nullptr;
};

Pinned<Handle> PinHandle(int32_t number);
Pinned<Environment> PinEnvironment(int32_t number);

// Retires a handle's number for its close and waits until no other call is
// inside the handle; the caller may then close and free it. Null when the
// number names no handle, or another close has retired it first.
Handle *TakeHandleForClose(int32_t number);

// Retires an environment's number: true when this call retired it. The
// caller then waits for the calls still inside (once: the wait also frees
// the number's slot for reuse) before it shuts it down.
bool RetireEnvironmentNumber(int32_t number);
void WaitForCallsInside(const Environment &env);

// Gives a new handle its number and puts it at the head of its environment's
// list. Raises error 42 when no number is free.
void RegisterHandle(Handle &h);

// Unlinks a handle from its environment, retires its number and frees it.
void DestroyHandle(Handle *h);

// 1 when no other handle of the owner environment with the same type uses
// the handle's file control block.
int IsLastUser(const Handle &h) ORX_REQUIRES(h.env->section);

// Ends a handle's share of its file: destroys the handle, and its file
// control block too when no other handle of the environment uses it.
void DestroyHandleAndFile(Handle &h) ORX_REQUIRES(h.env->section);

// The file control block of an open handle of env with this type and
// resolved path, or null.
FileControlBlock *FindSharedFileControlBlock(const Environment &env, int32_t type, const std::string &resolvedPath)
    ORX_REQUIRES(env.section);

// Ends the environment's transaction, committing or rolling back every
// handle: 0, or the first failing handle's result.
int32_t EndTransaction(Environment &env, bool commit);

// Closes everything an environment holds.
void ShutdownEnv(Environment &env);

// Frees an environment's catalog work area when the environment goes away.
// The catalog installs it when it makes its first work area: core knows
// nothing else of it.
using CatalogRelease = void (*)(Environment &env);
void InstallCatalogRelease(CatalogRelease release);

// The environment used when a caller opens a file without one.
Environment &DefaultEnvironment();

// Zero-filled memory of size bytes; raises error 8 on exhaustion.
std::unique_ptr<uint8_t[]> AllocZeroed(Handle &h, size_t size);

} // namespace orx
