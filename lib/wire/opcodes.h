// The request opcodes of the VIZER protocol, and the numbers both ends
// agree on outside the frames.
#pragma once

#include <cstdint>

namespace orx::wire {

enum Opcode : uint8_t {
    kClose = 2,
    kDictionary = 3,
    kRead = 4,
    kSeek = 5,
    kRemove = 7,
    kOpenConnection = 11, // opens a fresh connection like 38, has no handler
    kGetErrno = 10,
    kGetPos = 12,
    kSetPos = 13,
    kEcho = 16,
    kReservedMode2 = 17,
    kReservedMode1 = 18,
    kPutRestrictInfo = 21,
    kNotSupported = 23,
    kProfileString = 24,
    kFindFirst = 25,
    kFindNext = 26,
    kFindClose = 27,
    kFileMode = 28,
    kGetKey = 30,
    kReservedMode7 = 31,
    kReservedMode6 = 32,
    kRestrictedRead = 33,
    kWrite = 35,
    kSetEnvMode = 37,
    kAllocEnv = 38,
    kDeAllocEnv = 39,
    kOpen = 40,
    kReadFirst = 42,
    kDescribeFile = 43,
    kDescribeIndex = 44,
    kDropKey = 47,
    kBeginTX = 48,
    kCommitTX = 49,
    kRollbackTX = 50,
    kRawReadMode = 51,
    kUnlockRecord = 52,
    kKeyAdjust = 53,
    kDictionaryAdd = 54,
    kGetTables = 55,
    kGetColumns = 56,
    kFetchTable = 57,
    kFetchColumn = 58,
    kSetError = 61,
    kBulkRead = 62,
    kReadDirect = 63,
    kLoadFile = 64,
    kGetEnvMode = 65,
    kIdentify = 66,
    // What a fresh connection's first request becomes when it is neither 38
    // nor 11: answered as unknown.
    kRefusedOnFreshConnection = 99,
};

// The reply to an opcode without a handler: one int16.
constexpr int16_t kUnknownOpcodeReply = 3;
// The reply to opcode 23.
constexpr int16_t kNotSupportedReply = -2;

// The receive timeout both ends set on their sockets.
constexpr int kReceiveTimeoutMs = 60000;

// The library version a peer must match by its version key.
constexpr int32_t kLibraryVersion = 4002000;

// Versions match when their keys do.
constexpr int32_t VersionKey(int32_t version) {
    return version / 1000000 + version / 10000 - version / 100000;
}

} // namespace orx::wire
