// Standard output in large writes, for commands that print many lines.
#pragma once

#include <cstdio>
#include <string>

namespace orxutil {

class Output {
  public:
    ~Output() { Flush(); }
    void Line(const std::string &line) {
        buffer_ += line;
        buffer_ += '\n';
        if (buffer_.size() >= 1 << 16)
            Flush();
    }
    bool Flush() {
        bool ok = std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) == buffer_.size();
        buffer_.clear();
        return ok && std::fflush(stdout) == 0;
    }

  private:
    std::string buffer_;
};


} // namespace orxutil
