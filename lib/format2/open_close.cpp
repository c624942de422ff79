// Opening and closing format-2 files. Handles of one environment that open
// the same file (same name and file identity) share its file control block.
#include "format2.h"

#include "core/detect.h"
#include "core/errors.h"
#include "core/locks.h"
#include "core/password.h"

#include <algorithm>
#include <cstring>

namespace orx::f2 {
namespace {

constexpr int32_t kDescriptionBuffer = 2578;

File *FindShared(const Environment &env, const std::string &name, const uint8_t *identity) ORX_REQUIRES(env.section) {
    for (const Handle *other = env.firstHandle; other; other = other->next)
        if (other->type == kTypeFormat2 && other->fcb->resolvedPath == name &&
            std::memcmp(static_cast<File *>(other->fcb)->identity, identity, 4) == 0)
            return static_cast<File *>(other->fcb);
    return nullptr;
}

std::unique_ptr<File> NewFile(const OpenRequest &request, const uint8_t *header, const Layout &layout) {
    auto file = std::make_unique<File>();
    file->fd = request.fd;
    file->resolvedPath = request.resolvedName;
    file->layout = layout;
    file->largeFileLocks = layout.largeFile;
    std::memcpy(file->header, header, kFixedHeaderSize);
    std::memcpy(file->identity, header + 36, 4);
    file->recordLimit = keyed::Get32(header + 14);
    if (layout.options2 & kOptReadsLock)
        file->state |= kStateReadsLock;
    file->tables.assign(layout.blockSize - layout.TablesOffset(), 0);
    file->view = std::make_unique<platform::FileView>(request.fd);
    file->configuredBuffers = std::max<size_t>(8, 3 * static_cast<size_t>(layout.keyCount));
    for (size_t i = 0; i < file->configuredBuffers; ++i) {
        file->cache.push_back(std::make_unique<CacheBuffer>());
        file->cache.back()->image.assign(layout.blockSize, 0);
    }
    return file;
}

// The whole header block into the tables, checked; the key descriptions into
// the layout unless the caller asked to skip them.
void LoadFile(Format2Handle &h, bool loadKeys) {
    File &file = h.file();
    const uint32_t size = file.layout.blockSize;
    std::vector<uint8_t> block(size);
    if (platform::ReadAt(file.fd, 0, block.data(), size) != int64_t(size))
        RaiseError(h, kErrBadFileType);
    std::copy(block.begin() + file.layout.TablesOffset(), block.end(), file.tables.begin());
    if (file.DirectoryLength() == 0 || file.DirectoryLength() > size - kDirectoryOffset)
        RaiseError(h, kErrBadFileType);
    file.committedTables = file.tables;
    file.sequence[0] = keyed::Get32(file.Extension() + 16);
    file.sequence[1] = keyed::Get32(file.Extension() + 20);
    file.loadedCount = file.RecordCountLow();
    if (!loadKeys)
        return;
    LoadKeyDescriptions(h, file.layout);
}

} // namespace

void LoadKeyDescriptions(Format2Handle &h, Layout &layout) {
    // Descriptions are read up to the number of keys the header counts, so
    // that a reload inside an operation never ends at the chain's end (an
    // error there would give the operation's header lock up).
    std::vector<uint8_t> description(kDescriptionBuffer);
    for (int key = 0; key < layout.keyCount; ++key) {
        int32_t length;
        try {
            TakeHeaderLock(h);
            length = ReadChainRecord(h, kKeyDescriptionBlock, key, description.data(), kDescriptionBuffer);
            ReleaseHeaderLock(h, false, false);
        } catch (const RaisedError &) {
            RaiseError(h, kErrBadFileType);
        }
        if (DecodeKeyDescription(description.data(), std::min(length, kDescriptionBuffer), key, layout))
            RaiseError(h, kErrBadFileType);
    }
    if (CheckKeys(layout))
        RaiseError(h, kErrBadFileType);
    layout.keysLoaded = true;
}

File::~File() { platform::CloseDataFile(fd); }

Format2Handle::Format2Handle() = default;
Format2Handle::~Format2Handle() = default;

void Format2Handle::Attach(File &shared) {
    fcb = &shared;
    tree = std::make_unique<KeyTree>(blocks, *this, shared.layout);
    storage = std::make_unique<RecordStorage>(blocks, shared.layout.records, *this);
    StandBeforeFirst();
}

void Format2Handle::StandBeforeFirst() {
    const keyed::KeyDescription &key0 = layout().keys[0];
    current = KeyPosition::BeforeFirst(0, keyed::TreeShape::ForKey(std::max(key0.length, 1), layout().blockSize).keyWidth);
    tree->Select(0);
    layoutSeen = file().layoutGeneration;
}

Handle *OpenFormat2(const OpenRequest &request) {
    uint8_t header[kFixedHeaderSize];
    Layout layout;
    if (platform::ReadAt(request.fd, 0, header, kFixedHeaderSize) != kFixedHeaderSize ||
        DecodeFixedHeader(header, layout) != kErrOkay) {
        platform::CloseDataFile(request.fd);
        RaiseOpenError(kErrBadFileType);
    }

    auto handle = std::make_unique<Format2Handle>();
    Format2Handle &h = *handle;
    h.env = request.env;
    h.type = kTypeFormat2;
    h.openedForWriting = request.openedForWriting;
    if (request.openFlags & kOpenReadOnly)
        h.mode |= kModeReadOnly;
    h.driver = &TheDriver();
    {
        EnvSection section(*request.env);
        if (File *shared = FindShared(*request.env, request.resolvedName, header + 36)) {
            platform::CloseDataFile(request.fd);
            h.Attach(*shared);
        } else {
            std::unique_ptr<File> file = NewFile(request, header, layout);
            h.Attach(*file);
            try {
                LoadFile(h, !request.allLowFlags);
            } catch (const RaisedError &raised) {
                RaiseOpenError(raised.number); // the file and its descriptor go with it
            }
            h.Attach(*file.release());
        }
        RegisterHandle(*handle.release());
    }

    // The password check reads the dictionary through the handle.
    int32_t refused;
    try {
        refused = CheckFilePassword(h, request.password, request.passwordLength, h.file().identity);
    } catch (const RaisedError &raised) {
        refused = raised.number;
    }
    if (refused) {
        CloseFormat2(h);
        RaiseOpenError(refused);
    }
    return &h;
}

int32_t CloseFormat2(Format2Handle &h) {
    Environment &env = *h.env;
    EnvSection section(*h.env);
    if (env.transactionOpen) {
        // The handle stays until the transaction ends; until then it can no
        // longer be used.
        h.mode |= kModeDead;
        return 0;
    }
    try {
        TakeHeaderLock(h);
        h.file().state &= ~(kStateHeldAcross | kStateHeldByTransaction);
        ReleaseKeptLocks(h, -1);
        ReleaseHeaderLock(h, true, true);
    } catch (const RaisedError &) {
        // The file goes all the same: what could not be written stays as it
        // was, and the error is on the handle.
    }
    DestroyHandleAndFile(h);
    return 0;
}

} // namespace orx::f2
