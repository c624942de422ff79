#include "../stop_signal.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace orx::server {

void WatchStopSignal(std::function<void()> stop) {
    // Blocked here, the signals are blocked in every thread started later
    // too, and only the watcher takes them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals, stop] {
        int which = 0;
        sigwait(&signals, &which);
        stop();
    }).detach();
}

} // namespace orx::server
