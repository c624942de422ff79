#include "sockets.h"

namespace orx::platform {

bool SendAll(Socket socket, const void *bytes, size_t length) {
    const char *next = static_cast<const char *>(bytes);
    while (length > 0) {
        const int64_t sent = SendSome(socket, next, length);
        if (sent <= 0)
            return false;
        next += sent;
        length -= static_cast<size_t>(sent);
    }
    return true;
}

} // namespace orx::platform
