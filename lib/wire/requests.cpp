/*
 * Maps each opcode to how many int32 numbers a NumbersRequest carries for it.
 */
#include "requests.h"

namespace orx::wire {

int NumbersRequest::CountFor(Opcode opcode) {
    switch (opcode) {
    case kAllocEnv:
    case kOpenConnection:
        return 0;
    case kClose:
    case kGetErrno:
    case kGetPos:
    case kFindNext:
    case kFindClose:
    case kDeAllocEnv:
    case kDescribeFile:
    case kBeginTX:
    case kCommitTX:
    case kRollbackTX:
    case kFetchTable:
    case kFetchColumn:
        return 1;
    case kSetPos:
    case kDropKey:
    case kUnlockRecord:
    case kSetError:
    case kLoadFile:
    case kGetEnvMode:
        return 2;
    // Any other opcode gives -1, so the loop in NumbersRequest::Fields runs no times and reads or
    // writes no number.
    default:
        return -1;
    }
}

} // namespace orx::wire
