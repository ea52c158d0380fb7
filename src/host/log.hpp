#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace vs3::host {

// One line per event, UTC time first, to standard error and (when open) the host's log file.
// Callers never pass passwords, codes, keys or tickets: names, addresses and outcomes only.
class Log {
  public:
    Log() = default;
    explicit Log(const std::string& path);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void line(const std::string& text);
    // Lines go only to the file (tests and benchmarks keep standard error quiet).
    void setQuiet(bool quiet) { quiet_ = quiet; }

  private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool quiet_ = false;
};

// Text from a request made safe for one log line: printable ASCII only, at most 40 bytes.
std::string printable(const std::string& text);

}  // namespace vs3::host
