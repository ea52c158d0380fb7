/*
 * Reads, checks and writes the eight CPU pilot profiles. The text form has one line per profile:
 * an id from 0 to 7 and thirteen numbers in `profileValues` order, with `#` starting a comment.
 * `loadCpuProfiles` starts from the built-in table and replaces only the ids it reads. It throws
 * `std::invalid_argument` on malformed, duplicate, over-long or out-of-range lines.
 * `encodeCpuProfiles` writes the same format, and `setCpuProfiles` also demands that each slot's
 * id equal its index.
 */
#include <charconv>
#include <cmath>
#include <istream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/game.hpp"

namespace vs3 {

namespace {

constexpr size_t profileFields = 14;  // the id and thirteen values
// Upper bound on encoded text size.
constexpr size_t maxProfileText = 1024;

// The thirteen values in their text order.
std::array<float*, 13> profileValues(CpuProfile& p) {
    return {&p.pace,          &p.agility,         &p.accuracy,     &p.courage,
            &p.standoff,      &p.targetSwitching, &p.ruthlessness, &p.foresight,
            &p.retreatHealth, &p.strafing,        &p.aggression,   &p.orbiting,
            &p.ammoReserve};
}

// NaN and infinities fail every range.
bool within(float v, float low, float high) {
    return std::isfinite(v) && v >= low && v <= high;
}

// Splits on spaces, tabs and carriage returns, dropping empty runs, so " 3\t 55 \r" yields "3" and
// "55".
std::vector<std::string_view> tokens(std::string_view line) {
    std::vector<std::string_view> out;
    size_t k = 0;
    while (k < line.size()) {
        while (k < line.size() && (line[k] == ' ' || line[k] == '\t' || line[k] == '\r'))
            ++k;
        const size_t start = k;
        while (k < line.size() && line[k] != ' ' && line[k] != '\t' && line[k] != '\r')
            ++k;
        if (k > start) out.push_back(line.substr(start, k - start));
    }
    return out;
}

template <class T>
bool parseWhole(std::string_view token, T& value) {
    // `from_chars` uses no locale and rejects leading whitespace. Requiring the whole token
    // rejects trailing text such as "12x".
    const char* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars(token.data(), end, value);
    return error == std::errc{} && stop == end;
}

[[noreturn]] void badConfiguration() {
    throw std::invalid_argument("CPU profile configuration");
}

// One line of id and thirteen values; the caller has removed the comment.
CpuProfile parseProfile(const std::vector<std::string_view>& fields) {
    if (fields.size() < profileFields) badConfiguration();
    CpuProfile profile;
    unsigned id = 0;
    // Parsing as unsigned rejects negative ids.
    if (!parseWhole(fields[0], id) || id > 7) badConfiguration();
    profile.id = id;
    const auto values = profileValues(profile);
    // Fields past the fourteenth are ignored here; `loadCpuProfiles` rejects them.
    for (size_t k = 0; k < values.size(); ++k)
        if (!parseWhole(fields[k + 1], *values[k])) badConfiguration();
    return profile;
}

}  // namespace

const std::array<CpuProfile, 8>& builtinCpuProfiles() {
    // Each row holds the id and the thirteen values in `profileValues` order.
    static const std::array<CpuProfile, 8> table{{
        {0, 65, 60, 65, 45, 350, 50, 30, 0.8f, 2, 40, 50, 30, 40},
        {1, 75, 85, 75, 45, 260, 75, 95, 1.05f, 3, 60, 35, 20, 60},
        {2, 65, 30, 65, 35, 180, 10, 20, 0.45f, 1, 15, 70, 95, 45},
        {3, 55, 95, 60, 50, 380, 65, 25, 1.25f, 2, 95, 40, 10, 35},
        {4, 100, 25, 50, 95, 130, 45, 20, 0.35f, 1, 35, 100, 0, 5},
        {5, 45, 75, 95, 25, 520, 55, 35, 1.0f, 2, 65, 65, 75, 85},
        {6, 70, 75, 85, 40, 430, 85, 65, 1.0f, 3, 55, 50, 60, 70},
        {7, 90, 45, 80, 80, 230, 5, 85, 0.65f, 1, 30, 95, 25, 25},
    }};
    return table;
}

std::string cpuName(int seat) {
    static const char* const names[] = {"ShadowFang cpu", "IronClaw cpu",  "DarkViper cpu",
                                        "VamorRex cpu",   "NightHawk cpu", "CyberGhost cpu",
                                        "DeathStrike cpu"};
    // Seats 1–7 get fixed names, and any other seat falls back to "CPU 1".
    if (seat >= 1 && seat <= 7) return names[seat - 1];
    return "CPU 1";
}

void validateCpuProfile(const CpuProfile& p) {
    if (p.id > 7) throw std::invalid_argument("CPU profile ID");
    for (const float v : {p.pace, p.agility, p.accuracy, p.courage, p.targetSwitching,
                          p.ruthlessness, p.strafing, p.aggression, p.orbiting, p.ammoReserve})
        if (!within(v, 0, 100)) throw std::invalid_argument("CPU profile percentage");
    // Standoff must lie in 100–800, foresight in 0.2–1.25 s and retreat health in 1–4. The ten
    // other values are percentages.
    if (!within(p.standoff, 100, 800) || !within(p.foresight, 0.2f, 1.25f) ||
        !within(p.retreatHealth, 1, 4))
        throw std::invalid_argument("CPU profile range");
}

std::array<CpuProfile, 8> loadCpuProfiles(std::istream& in) {
    std::array<CpuProfile, 8> profiles = builtinCpuProfiles();
    std::array<bool, 8> seen{};
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = line;
        // Everything from the first `#` is dropped, so blank and comment-only lines are skipped.
        text = text.substr(0, text.find('#'));
        const std::vector<std::string_view> fields = tokens(text);
        if (fields.empty()) continue;
        const CpuProfile profile = parseProfile(fields);
        // A second line for the same id is rejected.
        if (seen[profile.id]) badConfiguration();
        if (fields.size() > profileFields) throw std::invalid_argument("CPU extra profile field");
        validateCpuProfile(profile);
        seen[profile.id] = true;
        profiles[profile.id] = profile;
    }
    return profiles;
}

// On any failure, `out` is untouched, because it is assigned only after loading succeeds.
bool tryLoadCpuProfiles(std::istream& in, std::array<CpuProfile, 8>& out) noexcept {
    try {
        out = loadCpuProfiles(in);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string encodeCpuProfiles(const std::array<CpuProfile, 8>& profiles) {
    std::ostringstream out;
    // The classic locale keeps '.' as the decimal point, so the output matches what `from_chars`
    // reads back.
    out.imbue(std::locale::classic());
    // Each profile is copied because `profileValues` needs a mutable profile.
    for (CpuProfile profile : profiles) {
        validateCpuProfile(profile);
        out << profile.id;
        for (const float* value : profileValues(profile))
            out << ' ' << *value;
        out << '\n';
    }
    std::string text = out.str();
    // Text longer than `maxProfileText` bytes is refused rather than cut short.
    if (text.size() > maxProfileText) throw std::invalid_argument("CPU profile transport size");
    return text;
}

void Game::setCpuProfiles(const std::array<CpuProfile, 8>& profiles) {
    // The whole array is checked before assignment, so a throw leaves the current profiles
    // unchanged.
    for (size_t k = 0; k < profiles.size(); ++k) {
        validateCpuProfile(profiles[k]);
        if (profiles[k].id != k) throw std::invalid_argument("CPU profile identity");
    }
    cpuProfiles = profiles;
}

}  // namespace vs3
