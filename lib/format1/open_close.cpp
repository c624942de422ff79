// Opening and closing format-1 files. Handles of one environment that open
// the same file (same name and file identity) share its file control block.
#include "format1.h"

#include "core/detect.h"
#include "core/errors.h"
#include "core/locks.h"
#include "core/password.h"

#include <algorithm>
#include <cstring>

namespace orx::f1 {
namespace {

constexpr int kExtensionRetries = 40;

// Reads the header and, when the header asks for it, the extension of the
// key descriptions. Raises the open errors.
void ReadPrologue(int fd, uint8_t *header, uint8_t *extension) {
    if (platform::ReadAt(fd, 0, header, kHeaderSize) != kHeaderSize)
        RaiseOpenError(kErrBadFileType);
    if (!(header[241] & kOptExtension))
        return;
    for (int attempt = 0;; ++attempt) {
        int64_t got = platform::ReadAt(fd, kHeaderSize, extension, kHeaderSize);
        if (got == kHeaderSize)
            return;
        if (got >= 0 || attempt == kExtensionRetries)
            RaiseOpenError(kErrCantOpen);
        platform::SleepMilliseconds(50);
    }
}

File *FindShared(const Environment &env, const std::string &name, const uint8_t *identity) ORX_REQUIRES(env.section) {
    for (const Handle *other = env.firstHandle; other; other = other->next)
        if (other->type == kTypeFormat1 && other->fcb->resolvedPath == name &&
            std::memcmp(static_cast<File *>(other->fcb)->identity, identity, 4) == 0)
            return static_cast<File *>(other->fcb);
    return nullptr;
}

// How far a segment file of the block model may grow: whole space map
// groups within the environment's size limit (2000 MiB unless set), or, once
// segment files exist, the main file's length.
int64_t SizeLimit(const Layout &layout, int32_t limitMiB, uint8_t segments, int fd) {
    if (segments != 0)
        return platform::FileSize(fd);
    const int64_t group = int64_t(layout.blockSize) * layout.usable;
    const int64_t megabytes = limitMiB > 0 ? limitMiB : 2000;
    const int64_t groups = std::max<int64_t>(1, (megabytes * 1048576 - 512) / group);
    return groups * group + 512;
}

File *NewFile(const OpenRequest &request, const uint8_t *header, const Layout &layout) {
    auto file = std::make_unique<File>();
    file->fd = request.fd;
    file->segmentFds[0] = request.fd;
    file->view = std::make_unique<platform::FileView>(request.fd);
    file->resolvedPath = request.resolvedName;
    std::memcpy(file->header, header, kHeaderSize);
    file->layout = layout;
    std::memcpy(file->identity, header + 232, 4);
    file->recordLimit = Get32(header + 10);
    file->recordCount = Get32(header + 14);
    file->sequenceCounter = Get32(header + 249);
    file->readOnlyDescriptor = !request.openedForWriting;
    if (header[255] & kOpt2ReadsLock)
        file->state |= kStateReadsLock;
    // A counter check that does not match the counter is not trusted.
    if ((layout.options1 & kOptCounterCheck) &&
        (header[253] != (header[36] ^ header[38]) || header[254] != (header[37] ^ header[39])))
        file->layout.options1 &= ~kOptCounterCheck;
    if (header[255] & kOpt2CommitInProgress) { // an interrupted commit
        PutLE32(file->header + 36, file->ChangeCounter() - 1);
        file->header[255] &= ~kOpt2CommitInProgress;
    }
    if (request.openFlags & kOpenExclusive)
        file->state |= kStateExclusiveOpen;
    if (layout.blockModel)
        file->sizeLimit = SizeLimit(layout, request.env->sizeLimitMiB, header[248], request.fd);
    file->releaseCountdown = request.env->keepLocks.load() ? 50 : 0;
    const size_t buffers = std::max<size_t>(8, 3 * static_cast<size_t>(layout.highestKey + 1));
    for (size_t i = 0; i < buffers; ++i) {
        file->cache.push_back(std::make_unique<CacheBuffer>());
        file->cache.back()->bytes.assign(layout.blockSize, 0);
    }
    file->initialCacheSize = buffers;
    return file.release();
}

} // namespace

File::~File() {
    for (int s = 1; s < kMaxSegmentFiles; ++s)
        if (segmentFds[s])
            platform::CloseDataFile(segmentFds[s]);
    platform::CloseDataFile(fd);
}

Handle *OpenFormat1(const OpenRequest &request) {
    uint8_t header[kHeaderSize], extension[kHeaderSize] = {};
    Layout layout;
    try {
        ReadPrologue(request.fd, header, extension);
        if (int32_t error = DecodeLayout(header, extension, layout))
            RaiseOpenError(error);
    } catch (const RaisedError &) {
        platform::CloseDataFile(request.fd);
        throw;
    }

    auto handle = std::make_unique<Format1Handle>();
    Format1Handle &h = *handle;
    h.env = request.env;
    h.type = kTypeFormat1;
    h.openedForWriting = request.openedForWriting;
    if (request.openFlags & kOpenReadOnly)
        h.mode |= kModeReadOnly;
    h.blockSize = layout.blockSize;
    for (auto &record : h.records)
        record.assign(layout.recordBufferLength, 0);
    for (auto *key : {&h.currentKey, &h.workKey, &h.workKey2, &h.savedKey, &h.savedKeyBackup})
        key->assign(layout.keyBufferLength, 0);
    h.savedKey[0] = 0xFF; // no position yet

    {
        EnvSection section(*request.env);
        if (File *shared = FindShared(*request.env, request.resolvedName, header + 232)) {
            platform::CloseDataFile(request.fd);
            h.fcb = shared;
        } else {
            h.fcb = NewFile(request, header, layout);
        }
        h.driver = &TheDriver();
        SelectKey(h, 0);
        RegisterHandle(*handle.release());
        EnsureReleaseThread(*request.env);
    }

    // The password check reads the dictionary through the handle.
    int32_t refused;
    try {
        refused = CheckFilePassword(h, request.password, request.passwordLength, header + 232);
    } catch (const RaisedError &raised) {
        refused = raised.number;
    }
    if (refused) {
        CloseFormat1(h);
        RaiseOpenError(refused);
    }
    return &h;
}

int32_t CloseFormat1(Format1Handle &h) {
    Environment &env = *h.env;
    EnvSection section(*h.env);
    ClearLastRecord(h);
    if (env.transactionOpen) {
        // The handle stays until the transaction ends; until then it can no
        // longer be used.
        h.mode |= kModeDead;
        return 0;
    }
    try {
        TakeHeaderLock(h);
        h.file().state &= ~(kStateHeldWholeFile | kStateExclusiveOpen | kStateHeldByTransaction);
        ReleaseKeptLocks(h, -1);
        ReleaseHeaderLock(h, true);
    } catch (const RaisedError &) {
        // The file goes all the same: what could not be written stays as it
        // was, and the error is on the handle.
    }
    DestroyHandleAndFile(h);
    return 0;
}

} // namespace orx::f1
