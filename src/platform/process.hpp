#pragma once

#include <string>
#include <vector>

// Child processes and process signals for the server host.
namespace vs3::platform {

// Runs program with arguments, feeds input on its standard input and waits for it to end, at
// most timeoutSeconds (then it is killed). True only for exit status 0. The input never appears
// in the arguments; the child's output goes to our standard error.
bool runWithInput(const std::vector<std::string>& command, const std::string& input,
                  double timeoutSeconds);

// From now on SIGINT and SIGTERM only set a flag that stopRequested() reads; SIGPIPE is ignored.
void catchStopSignals();
bool stopRequested();
// Sets the same flag (tests and programs that stop themselves).
void requestStop();

}  // namespace vs3::platform
