// A progress line on standard error for long runs, shown only when standard
// error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace orxutil {

class Progress {
  public:
    // what: e.g. "loading"; the line reads "orxutil: loading: N records".
    explicit Progress(std::string what);
    ~Progress();

    // Called for every record; redraws at most five times a second, and
    // only once the run has taken a second.
    void Update(uint64_t done) {
        if (enabled_ && (done & 0xFF) == 0)
            Redraw(done, false);
    }
    // Ends the line (when one was drawn).
    void Finish(uint64_t done);

  private:
    void Redraw(uint64_t done, bool force);

    std::string what_;
    bool enabled_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

} // namespace orxutil
