#include "console_message.h"

#include <cstdio>

namespace orx::server {

void PrintMessage(const std::string &text, MessageKind kind) {
    // A query's state text is printed as it is: it ends with its own
    // newline, or has none.
    FILE *to = kind == MessageKind::Information ? stdout : stderr;
    std::fputs(text.c_str(), to);
    if (kind != MessageKind::Information)
        std::fputc('\n', to);
    std::fflush(to);
}

} // namespace orx::server
