#pragma once

#include <string>
#include <vector>

namespace vs3::host {

// The admin commands of vs3-server: ban, unban, rename, delete, accounts, backup and restore.
// Sets `handled` when args[0] is one of them and returns the exit status (0 done, 1 refused or
// failed, 2 a malformed command line); messages go to standard output and standard error.
int adminCommand(const std::vector<std::string>& args, bool& handled);

// The lines of `vs3-server --help` for these commands.
extern const char* const adminHelpText;

}  // namespace vs3::host
