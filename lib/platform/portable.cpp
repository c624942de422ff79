// Platform services that the C++ standard library gives on every build.
#include "platform.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace orx::platform {

// Each thread gets its id on its first call: 1 for the first thread to ask, 2 for the next, and so
// on. An id is handed out once per process.
uint64_t CurrentThreadId() {
    static std::atomic<uint64_t> next{1};
    thread_local uint64_t id = next.fetch_add(1);
    return id;
}

void SleepMilliseconds(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void SleepMicroseconds(uint32_t us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

void YieldThread() { std::this_thread::yield(); }

// Whole seconds of the steady clock, so readings never go backwards, but the zero point is
// unspecified. Only the difference between two readings means anything.
int64_t MonotonicSeconds() {
    using namespace std::chrono;
    return duration_cast<seconds>(steady_clock::now().time_since_epoch()).count();
}

// An unset variable gives nullopt; a variable set to nothing gives an empty string.
std::optional<std::string> GetEnvironmentVariable(const std::string &name) {
    const char *value = std::getenv(name.c_str());
    if (!value)
        return std::nullopt;
    return std::string(value);
}

} // namespace orx::platform
