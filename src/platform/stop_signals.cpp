#include "platform/stop_signals.hpp"

#include <signal.h>

#include <atomic>

namespace vs3::platform {

namespace {

// The one thing a signal handler may safely do: set a lock-free flag.
std::atomic<bool> stopFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void noteStop(int) {
    stopFlag.store(true, std::memory_order_relaxed);
}

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStop;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a host blocked in a system call should wake up and see the request.
    action.sa_flags = 0;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

bool stopRequested() {
    return stopFlag.load(std::memory_order_relaxed);
}

void requestStop() {
    stopFlag.store(true, std::memory_order_relaxed);
}

}  // namespace vs3::platform
