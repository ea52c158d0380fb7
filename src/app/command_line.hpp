#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vs3 {

struct CommandLine {
    std::string mapPath;
    std::string connectAddress;
    std::string joinLink;  // a vs3:// link, answered on the trust confirmation at start-up
    uint16_t port = 34569;
    int accountsPort = 34570;
    std::string replayPath;  // --replay FILE: watch a replay
    bool verify = false;     // --verify: run the replay without a window and check its end
};

// What parsing decided: run with `options`, or exit at once with `status` after printing `out`
// (standard output) and `err` (standard error).
struct CommandLineResult {
    bool exit = false;
    int status = 0;
    std::string out;
    std::string err;
    CommandLine options;
};

// Parses the arguments after the program name.
CommandLineResult parseCommandLine(const std::vector<std::string>& args);

}  // namespace vs3
