#pragma once

#include <string>

namespace vs3::host {

// The vs3-server command line: init, run, renew and --help. Returns the exit status; messages
// go to standard output (help) and standard error (errors).
int hostMain(int argc, char** argv);

// The steps behind the commands; each throws std::runtime_error with a message for the admin.
void initHost(const std::string& dir, const std::string& address);
void renewHost(const std::string& dir);

}  // namespace vs3::host
