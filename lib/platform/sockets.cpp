#include "sockets.h"

namespace orx::platform {

namespace {

// Repeats a partial move until every byte has gone; false when one moves
// nothing (a failure, a timeout or, for receiving, a closed peer).
template <class Byte, class Move> bool MoveAll(Socket socket, Byte *next, size_t length, Move move) {
    while (length > 0) {
        const int64_t moved = move(socket, next, length);
        if (moved <= 0)
            return false;
        next += moved;
        length -= static_cast<size_t>(moved);
    }
    return true;
}

} // namespace

bool SendAll(Socket socket, const void *bytes, size_t length) {
    return MoveAll(socket, static_cast<const char *>(bytes), length, SendSome);
}

bool ReceiveAll(Socket socket, void *bytes, size_t length) {
    return MoveAll(socket, static_cast<char *>(bytes), length, ReceiveSome);
}

int64_t ReceiveAtLeast(Socket socket, void *bytes, size_t least, size_t room) {
    size_t got = 0;
    while (got < least) {
        const int64_t moved = ReceiveSome(socket, static_cast<char *>(bytes) + got, room - got);
        if (moved <= 0)
            return -1;
        got += static_cast<size_t>(moved);
    }
    return static_cast<int64_t>(got);
}

} // namespace orx::platform
