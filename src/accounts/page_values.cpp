/*
 * Strict parsers shared by the page readers. Integers are canonical, non-negative and read digit
 * by digit. Doubles are bounded, finite and read through a classic-locale stream. Player
 * identities are read as a fixed prefix followed by such an integer.
 */
#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

#include "accounts/pages.hpp"

namespace vs3::accounts {

bool historyInteger(std::string_view text, int64_t& out) {
    if (text.empty() || text.size() > 19) return false;
    if (text.size() > 1 && text[0] == '0') return false;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');  // 19 digits fit unsigned 64 bits
    }
    // Nineteen digits can still exceed int64, so "9999999999999999999" is refused here.
    if (value > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(value);
    return true;
}

bool historyNumber(std::string_view text, double& out) {
    if (text.empty()) return false;
    std::istringstream stream{std::string(text)};
    stream.imbue(std::locale::classic());
    double value = 0;
    // noskipws refuses leading white space, and requiring end of stream after the value refuses
    // trailing text such as "1.5x".
    stream >> std::noskipws >> value;
    if (stream.fail() || stream.peek() != std::char_traits<char>::eof()) return false;
    // The finite check and the 1e12 bound keep every accepted value within a fixed range.
    if (!std::isfinite(value) || std::fabs(value) > 1e12) return false;
    out = value;
    return true;
}

bool optionalHistoryNumber(std::string_view text, std::optional<double>& out) {
    if (text == unavailable) {
        out.reset();
        return true;
    }
    double value = 0;
    if (!historyNumber(text, value)) return false;
    out = value;
    return true;
}

namespace {

// The number after `prefix`, when text starts with it.
bool identityNumber(std::string_view text, std::string_view prefix, int64_t& number) {
    // substr clamps, so a text shorter than the prefix simply fails to match.
    if (text.substr(0, prefix.size()) != prefix) return false;
    return historyInteger(text.substr(prefix.size()), number);
}

}  // namespace

bool seasonIdentity(std::string_view text, bool cpu) {
    int64_t number = 0;
    return identityNumber(text, cpu ? "cpu-profile:" : "human:", number) && number > 0;
}

bool profileIdentity(std::string_view text) {
    int64_t number = 0;
    if (identityNumber(text, "human:", number)) return number > 0;
    // CPU profiles are numbered 1 to 7, so "cpu-profile:8" is refused.
    return identityNumber(text, "cpu-profile:", number) && number > 0 && number < 8;
}

}  // namespace vs3::accounts
