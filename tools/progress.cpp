/*
 * Draws the progress line on standard error, rewriting it in place after a carriage return. Finish
 * or the destructor ends it with a newline.
 */
#include "progress.h"

#include "console.h"

#include <cstdio>

namespace orxutil {

Progress::Progress(std::string what)
    : what_(std::move(what)), enabled_(IsTerminal(kStandardError)), start_(std::chrono::steady_clock::now()),
      last_(start_) {}

Progress::~Progress() {
    if (drawn_)
        std::fputc('\n', stderr);
}

void Progress::Redraw(uint64_t done, bool force) {
    auto now = std::chrono::steady_clock::now();
    // An unforced redraw waits until the run has lasted a second and 200 ms have passed since the
    // last redraw. Finish forces the final count.
    if (!force && (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)))
        return;
    last_ = now;
    std::fprintf(stderr, "\rorxutil: %s: %llu records", what_.c_str(), static_cast<unsigned long long>(done));
    std::fflush(stderr);
    drawn_ = true;
}

void Progress::Finish(uint64_t done) {
    if (!drawn_)
        return;
    Redraw(done, true);
    std::fputc('\n', stderr);
    drawn_ = false;
}

} // namespace orxutil
