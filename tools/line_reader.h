// Standard input line by line, in large reads.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace orxutil {

// Lines of a binary stream, without their LF (and a CR before it).
class LineReader {
  public:
    // Reads 64 KiB at a time. A line may span several chunks and is appended piece by piece.
    explicit LineReader(std::FILE *in) : in_(in), chunk_(1 << 16) {}

    bool Next(std::string &line) {
        line.clear();
        for (;;) {
            if (pos_ == end_) {
                // After end of input, a last line without an LF is still returned once, and every
                // later call returns false.
                if (eof_)
                    return !line.empty();
                end_ = std::fread(chunk_.data(), 1, chunk_.size(), in_);
                pos_ = 0;
                if (end_ == 0) {
                    eof_ = true;
                    // ferror tells a read error from a clean end, so failed() can report it after
                    // Next returns false.
                    failed_ = std::ferror(in_) != 0;
                    if (!line.empty() && line.back() == '\r')
                        line.pop_back();
                    return !line.empty();
                }
            }
            size_t start = pos_;
            while (pos_ < end_ && chunk_[pos_] != '\n')
                ++pos_;
            line.append(chunk_.data() + start, pos_ - start);
            if (pos_ < end_) {
                ++pos_; // the LF
                // A CR just before the LF is dropped, so CRLF input gives the same lines as LF
                // input.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
        }
    }
    bool failed() const { return failed_; }

  private:
    std::FILE *in_;
    std::vector<char> chunk_;
    size_t pos_ = 0;
    size_t end_ = 0;
    bool eof_ = false;
    bool failed_ = false;
};

} // namespace orxutil
