// The request to stop from outside: SIGINT or SIGTERM on POSIX; on Windows
// Ctrl+C, Ctrl+Break, the console closing, or the event
// "orxiosvr-stop-<process id>" set by another program. Call before any
// other thread starts; `stop` then runs once, on a thread of its own.
#pragma once

#include <functional>

namespace orx::server {

void WatchStopSignal(std::function<void()> stop);

} // namespace orx::server
