#include "host/log.hpp"

#include <ctime>

namespace vs3::host {

Log::Log(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

Log::~Log() {
    if (file_) std::fclose(file_);
}

void Log::line(const std::string& text) {
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard lock(mutex_);
    if (!quiet_) std::fprintf(stderr, "%s %s\n", stamp, text.c_str());
    if (file_) {
        std::fprintf(file_, "%s %s\n", stamp, text.c_str());
        std::fflush(file_);
    }
}

std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (out.size() == 40) {
            out += "...";
            break;
        }
        out += c >= 32 && c < 127 ? c : '?';
    }
    return out;
}

}  // namespace vs3::host
