#pragma once

#include <charconv>
#include <cstdint>
#include <string>

#include "host/accounts/validation.hpp"

// Values in page replies, written so that the game's strict readers take them back exactly.
namespace vs3::host {

inline bool integerArg(const std::string& text, int64_t max, int64_t& out) {
    unsigned long long value = 0;
    if (!canonicalNumber(text, static_cast<unsigned long long>(max), value)) return false;
    out = static_cast<int64_t>(value);
    return true;
}

// The shortest text that reads back as the same double.
inline std::string number(double value) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Names in pages: no control bytes (they would break rows) and never empty.
inline std::string displayName(std::string name, const std::string& fallback) {
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = '?';
    return name.empty() ? fallback : name;
}

}  // namespace vs3::host
