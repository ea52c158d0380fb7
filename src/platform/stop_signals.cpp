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
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGTERM);
    sigaddset(&stops, SIGINT);
    sigprocmask(SIG_UNBLOCK, &stops, nullptr);
}

bool stopRequested() {
    return stopFlag.load(std::memory_order_relaxed);
}

}  // namespace vs3::platform
