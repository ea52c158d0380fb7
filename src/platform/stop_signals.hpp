#pragma once

// The operating system's requests to end the program: a session ending, `kill`, Ctrl+C.
namespace vs3::platform {

// From now on SIGTERM and SIGINT only note the request (stopRequested) instead of killing the
// process; both are unblocked in case the parent left them blocked.
void catchStopSignals();

// True once SIGTERM or SIGINT has arrived since catchStopSignals.
bool stopRequested();

}  // namespace vs3::platform
