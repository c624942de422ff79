// The reads that move records in the block encoding: restricted reads one
// at a time or in bulk, direct reads, and the whole file in one reply.
#include "handlers.h"

#include <algorithm>
#include <cstring>

namespace orx::server {

using namespace wire;

namespace {

constexpr int32_t kKeyRoom = 241;
constexpr size_t kLimitKeyRoom = 240;
// No read asks for more than a frame can carry back.
constexpr int32_t kLargestRecord = 8 << 20;
// A bulk reply stops before its block grows past this; the client asks
// again for the rest.
constexpr size_t kLargestBulkBlock = 8u << 20;
// A file larger than this is not sent whole: the client reads it by records.
constexpr int64_t kLargestWholeFile = 64 << 20;

// The limit key as the library takes it: the received bytes followed by a
// NUL when there are 1 to 240 of them, else none (the longer ones do not
// fit the server's buffer and count as no limit).
struct LimitKey {
    explicit LimitKey(const Bytes &bytes) {
        if (!bytes.empty() && bytes.size() <= kLimitKeyRoom) {
            std::copy(bytes.begin(), bytes.end(), buffer.begin());
            length = int32_t(bytes.size());
        }
    }
    std::vector<uint8_t> buffer = std::vector<uint8_t>(kLimitKeyRoom + 1, 0xFF);
    int32_t length = 0;
};

// The record's length as the reply sends it: a record too long for the
// buffer (-2) fills the buffer.
size_t RecordLength(int32_t result, int32_t size) {
    return size_t(std::clamp(result == -2 ? size : result, 0, std::max(size, 0)));
}

bool SizeFits(int32_t size) { return size >= 0 && size <= kLargestRecord; }

} // namespace

void Handlers::PutRestrictInfo() {
    auto request = DecodeRequest<RestrictInfoRequest>(kPutRestrictInfo, in_);
    if (!OwnHandle(request.handle))
        return Result(kRefused);
    request.expression.push_back(0);
    const ORK_RESTRICTION restriction{request.fields[0],
                                      request.fields[1],
                                      request.fields[2],
                                      request.fields[3],
                                      request.fields[4],
                                      request.fields[5],
                                      0,
                                      reinterpret_cast<const char *>(request.expression.data())};
    Result(ORK_PutRestrictInfo(request.handle, request.number, &restriction));
}

void Handlers::ReplyRestricted(int32_t result, int32_t size, const std::vector<uint8_t> &record,
                               const std::vector<uint8_t> &key, int32_t keyLength) {
    Result(result);
    if (result == -1 || result == ORK_END_OF_RANGE)
        return;
    if (size != 0)
        PutRecordData(out_, record.data(), RecordLength(result, size), size_t(size));
    const auto keyBytes = uint8_t(std::clamp(keyLength, 0, kKeyRoom));
    out_.Byte(keyBytes);
    if (keyBytes != 0)
        out_.Counted(key.data(), keyBytes);
}

void Handlers::RestrictedRead(Opcode opcode) {
    const auto request = DecodeRequest<RestrictedReadRequest>(opcode, in_);
    if (!OwnHandle(request.handle) || !SizeFits(request.size)) {
        if (OwnHandle(request.handle))
            ORSetEnvMode(request.handle, ORK_ENV_SET_ERROR, kLengthInvalid);
        return opcode == kBulkRead ? Result(0) : Result(kRefused);
    }
    if (opcode == kBulkRead)
        return BulkRead(request);
    const LimitKey limit(request.restriction);
    std::vector<uint8_t> record = Buffer(request.size), key(kKeyRoom + 1);
    int32_t keyLength = 0;
    const int32_t result = ORK_RestrictedRead(request.handle, record.data(), request.size, request.mode, key.data(),
                                              &keyLength, limit.buffer.data(), limit.length, request.flags);
    ReplyRestricted(result, request.size, record, key, keyLength);
}

void Handlers::ReadFirst() {
    const auto request = DecodeRequest<ReadFirstRequest>(kReadFirst, in_);
    if (!OwnHandle(request.handle))
        return Result(kRefused);
    if (!SizeFits(request.size)) {
        ORSetEnvMode(request.handle, ORK_ENV_SET_ERROR, kLengthInvalid);
        return Result(kRefused);
    }
    const LimitKey limit(request.restriction);
    std::vector<uint8_t> record = Buffer(request.size), key(kKeyRoom + 1);
    int32_t keyLength = 0;
    const int32_t result =
        ORK_read_FIRST(request.handle, record.data(), request.size, request.mode, key.data(), &keyLength,
                       limit.buffer.data(), limit.length, BytesOf(request.extra), int32_t(request.extra.size()));
    ReplyRestricted(result, request.size, record, key, keyLength);
}

// Entries of result, position, record and key until the count wanted, the
// end of the range or the block's limit.
void Handlers::BulkRead(const RestrictedReadRequest &request) {
    const LimitKey limit(request.restriction);
    std::vector<uint8_t> record = Buffer(request.size), key(kKeyRoom + 1);
    FrameWriter block;
    for (int32_t i = 0; i < request.wanted && block.PayloadLength() < kLargestBulkBlock; ++i) {
        int32_t keyLength = 0;
        const int32_t result =
            ORK_RestrictedRead(request.handle, record.data(), request.size, i == 0 ? request.mode : ORK_READ_NEXT,
                               key.data(), &keyLength, limit.buffer.data(), limit.length, request.flags);
        block.Int32(result);
        if (result == -1 || result == ORK_END_OF_RANGE)
            break;
        const int32_t position = ORK_getpos(request.handle);
        block.Int32(position);
        if (position == -1)
            break;
        const size_t length = RecordLength(result, request.size);
        PutRecordData(block, record.data(), length);
        const auto keyBytes = uint8_t(std::clamp(keyLength, 0, kKeyRoom));
        block.Byte(keyBytes);
        block.Raw(key.data(), keyBytes);
    }
    const std::vector<uint8_t> &bytes = block.Finish();
    Result(int32_t(block.PayloadLength()));
    if (block.PayloadLength() != 0)
        out_.Counted(bytes.data() + kLengthPrefix, block.PayloadLength());
}

void Handlers::ReadDirect() {
    const auto request = DecodeRequest<ReadDirectRequest>(kReadDirect, in_);
    if (!OwnHandle(request.handle))
        return Result(kRefused);
    if (request.size > kLargestRecord) {
        ORSetEnvMode(request.handle, ORK_ENV_SET_ERROR, kLengthInvalid);
        return Result(kRefused);
    }
    std::vector<uint8_t> buffer = Buffer(request.size);
    const int32_t result = ORK_ExtReadDirect(request.handle, request.size > 0 ? buffer.data() : nullptr, request.size,
                                             request.mode, request.position, request.option);
    Result(result);
    if (result > 0)
        out_.Counted(buffer.data(), std::min(size_t(result), size_t(std::max(request.size, 0))));
    else if (result == -2 && request.size > 0)
        out_.Counted(buffer.data(), size_t(request.size));
}

void Handlers::LoadFile() {
    const auto request = DecodeRequest<NumbersRequest>(kLoadFile, in_);
    const ORK_HANDLE handle = request.numbers[0];
    if (!OwnHandle(handle) || ORGetEnvMode(handle, ORK_QUERY_READS_LOCK) != 0)
        return Result(kRefused);
    const auto records = int64_t(ORGetEnvMode(handle, ORK_QUERY_RECORD_COUNT));
    const auto keyRoom = int32_t(ORGetEnvMode(handle, ORK_QUERY_KEY_BUFFER_LENGTH));
    const auto recordRoom =
        int32_t(ORGetEnvMode(handle, ORK_QUERY_KEY_AREA_LENGTH) + ORGetEnvMode(handle, ORK_QUERY_MAX_DATA_LENGTH));
    const int64_t entrySize = int64_t(keyRoom) + recordRoom + 3;
    if (records < 0 || keyRoom < 0 || recordRoom <= 0 || entrySize * records > kLargestWholeFile)
        return Result(kRefused);
    Result(int32_t(entrySize));
    ORK_seek(handle, "", 0, request.numbers[1]);
    std::vector<uint8_t> entries, record(size_t(recordRoom) + 1);
    for (int64_t n = 0; n < records; ++n) {
        int32_t result = ORK_read(handle, record.data(), recordRoom, n == 0 ? ORK_READ_SAME : ORK_READ_NEXT);
        if (result == -1)
            break;
        const auto length = uint16_t(RecordLength(result, recordRoom));
        const auto keyLength = uint8_t(std::clamp<intptr_t>(ORGetEnvMode(handle, ORK_QUERY_CURRENT_KEY_LENGTH), 0, 255));
        const auto *currentKey = reinterpret_cast<const uint8_t *>(ORGetEnvMode(handle, ORK_QUERY_CURRENT_KEY));
        entries.push_back(keyLength);
        if (currentKey)
            entries.insert(entries.end(), currentKey, currentKey + keyLength);
        else
            entries.resize(entries.size() + keyLength);
        entries.push_back(uint8_t(length >> 8));
        entries.push_back(uint8_t(length));
        entries.insert(entries.end(), record.begin(), record.begin() + length);
    }
    // The raw form is the whole block area of E x N bytes.
    std::vector<uint8_t> area(size_t(entrySize * records));
    std::copy(entries.begin(), entries.end(), area.begin());
    PutRecordData(out_, area.data(), entries.size(), area.size());
    Result(int32_t(entries.size()));
}

} // namespace orx::server
