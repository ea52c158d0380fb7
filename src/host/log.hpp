#pragma once

#include <concepts>
#include <cstdio>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>

namespace vs3::host {

// One `key=value` pair after a log line's text. Values with spaces, quotes or an equals sign are
// quoted; control bytes become "?".
struct LogField {
    std::string key;
    std::string value;

    LogField(std::string k, std::string v) : key(std::move(k)), value(std::move(v)) {}
    LogField(std::string k, const char* v) : key(std::move(k)), value(v) {}
    template <std::integral T>
    LogField(std::string k, T v) : key(std::move(k)), value(std::to_string(v)) {}
};

// One line per event, UTC time first, to standard error and (when open) the host's log file:
// the human text, then `event=WORD` (a stable word that log tools filter on) and the event's
// fields, for example
//   2030-01-01T12:00:00Z login ok for Ace from 192.0.2.1 event=login_ok user=Ace address=192.0.2.1
// Callers never pass passwords, codes, keys or tickets: names, addresses and outcomes only.
class Log {
  public:
    Log() = default;
    explicit Log(const std::string& path);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    void event(std::string_view event, const std::string& text,
               std::initializer_list<LogField> fields = {});
    // Lines go only to the file (tests and benchmarks keep standard error quiet).
    void setQuiet(bool quiet) { quiet_ = quiet; }

  private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool quiet_ = false;
};

// The text after the time stamp of one log line (without the line feed).
std::string logLine(std::string_view event, const std::string& text,
                    std::initializer_list<LogField> fields);

// Text from a request made safe for one log line: printable ASCII only, at most 40 bytes.
std::string printable(const std::string& text);

}  // namespace vs3::host
