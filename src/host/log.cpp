/*
 * Formats and writes the host's log lines. logLine turns text, an event word and key=value fields
 * into one line that no control byte can break. Log::event then stamps it with UTC time and writes
 * it to standard error and the open file under one mutex. printable trims request text to a short
 * printable form for use inside lines.
 */
#include "host/log.hpp"

#include <ctime>

namespace vs3::host {

namespace {

// One line whatever the text holds.
void appendFlat(std::string& out, std::string_view text) {
    // Tab and line feed become spaces, other control bytes and DEL become '?', so no text can
    // start a new log line.
    for (char c : text)
        out += static_cast<unsigned char>(c) < 32 || c == 127 ? (c == '\t' || c == '\n' ? ' ' : '?')
                                                              : c;
}

bool plainValue(std::string_view value) {
    // An empty value is quoted, so it still shows as "" after the equals sign.
    if (value.empty()) return false;
    for (char c : value)
        if (c <= ' ' || c == '"' || c == '=' || c == '\\' || c == 127) return false;
    return true;
}

void appendValue(std::string& out, std::string_view value) {
    if (plainValue(value)) {
        out += value;
        return;
    }
    out += '"';
    for (char c : value) {
        // Quotes and backslashes get a backslash first, so a reader can find where the value ends;
        // the value say "hi" is written as "say \"hi\"".
        if (c == '"' || c == '\\') out += '\\';
        appendFlat(out, std::string_view(&c, 1));
    }
    out += '"';
}

}  // namespace

// If the file cannot be opened, file_ stays null and lines go only to standard error.
Log::Log(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {}

Log::~Log() {
    if (file_) std::fclose(file_);
}

std::string logLine(std::string_view event, const std::string& text,
                    std::initializer_list<LogField> fields) {
    std::string line;
    appendFlat(line, text);
    line += " event=";
    line += event;
    for (const LogField& field : fields) {
        line += ' ';
        line += field.key;
        line += '=';
        appendValue(line, field.value);
    }
    return line;
}

void Log::event(std::string_view event, const std::string& text,
                std::initializer_list<LogField> fields) {
    const std::string line = logLine(event, text, fields);
    // The time stamp is built before taking the lock, which then keeps the two writes of
    // concurrent events from interleaving.
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard lock(mutex_);
    if (!quiet_) std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
    if (file_) {
        std::fprintf(file_, "%s %s\n", stamp, line.c_str());
        // Flushed per line, so the file holds every event up to the last one written.
        std::fflush(file_);
    }
}

std::string printable(const std::string& text) {
    std::string out;
    for (char c : text) {
        // Checked before adding a byte, so "..." appears only when a 41st byte exists: 45 bytes
        // give the first 40 plus "...".
        if (out.size() == 40) {
            out += "...";
            break;
        }
        out += c >= 32 && c < 127 ? c : '?';
    }
    return out;
}

}  // namespace vs3::host
