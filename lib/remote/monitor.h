// The statistics monitor: a small output channel for diagnostic lines. A
// connection opens one when ORX_STAT_FILE is set and writes one line of
// traffic counts to it when it closes. The name "-" is the debug channel:
// standard error.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace orx::remote {

class Monitor {
  public:
    // Opens path for appending (append) or writing; null when there is no
    // path or it cannot be opened.
    static std::unique_ptr<Monitor> Open(const std::string &path, bool append);
    ~Monitor();
    Monitor(const Monitor &) = delete;
    Monitor &operator=(const Monitor &) = delete;

    // One whole line, flushed, so that monitors of several connections on
    // one file never mix their lines.
    void WriteLine(const std::string &line);

  private:
    explicit Monitor(std::FILE *stream, bool owned) : stream_(stream), owned_(owned) {}
    std::FILE *stream_;
    bool owned_;
};

// The line a connection writes when it closes.
std::string StatisticsLine(long requests, long replies, long bytesSent, long bytesReceived);

} // namespace orx::remote
