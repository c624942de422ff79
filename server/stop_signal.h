// The request to stop from outside: SIGINT or SIGTERM on POSIX, Ctrl+C,
// Ctrl+Break or the console closing on Windows. Call before any other
// thread starts; `stop` then runs once, on a thread of its own.
#pragma once

#include <functional>

namespace orx::server {

void WatchStopSignal(std::function<void()> stop);

} // namespace orx::server
