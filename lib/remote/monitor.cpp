/*
 * Implements the statistics monitor. Open picks the stream: "-" uses standard error, which is not
 * owned, so the destructor never closes it. Any other name is opened for appending or writing.
 * StatisticsLine formats the four traffic counts that WriteLine writes out.
 */
#include "monitor.h"

namespace orx::remote {

std::unique_ptr<Monitor> Monitor::Open(const std::string &path, bool append) {
    if (path.empty())
        return nullptr;
    if (path == "-")
        return std::unique_ptr<Monitor>(new Monitor(stderr, false));
    std::FILE *stream = std::fopen(path.c_str(), append ? "a" : "w");
    if (!stream)
        return nullptr;
    return std::unique_ptr<Monitor>(new Monitor(stream, true));
}

Monitor::~Monitor() {
    if (owned_)
        std::fclose(stream_);
}

void Monitor::WriteLine(const std::string &line) {
    // The newline is added first, so the line and its end go out in one fwrite followed by one
    // flush.
    const std::string whole = line + "\n";
    std::fwrite(whole.data(), 1, whole.size(), stream_);
    std::fflush(stream_);
}

std::string StatisticsLine(long requests, long replies, long bytesSent, long bytesReceived) {
    // A line longer than 127 characters is cut by snprintf, never overrun.
    char line[128];
    std::snprintf(line, sizeof line, "sent: %ld recv: %ld sent_b: %ld recv_b: %ld", requests, replies, bytesSent,
                  bytesReceived);
    return line;
}

} // namespace orx::remote
