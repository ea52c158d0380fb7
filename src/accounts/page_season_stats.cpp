// Frozen statistics replies: "SEASON_STATS", season, player, then the closing season's period
// and the all-time period, each nine TAB-separated items or "UNAVAILABLE".
#include <algorithm>
#include <cmath>
#include <limits>

#include "accounts/page_text.hpp"
#include "accounts/pages.hpp"

namespace vs3::accounts {
namespace {

// "UNAVAILABLE" gives an empty value; anything else must be a canonical non-negative integer.
bool optionalInteger(std::string_view text, std::optional<int64_t>& out) {
    if (text == unavailable) {
        out.reset();
        return true;
    }
    int64_t value = 0;
    if (!historyInteger(text, value)) return false;
    out = value;
    return true;
}

// Tolerance is 1e-9 relative to the expected value, or 1e-9 absolute below magnitude 1: an
// expected 33.333333333333336 accepts values within about 3.3e-8.
bool close(double value, double expected) {
    return std::fabs(value - expected) <= 1e-9 * std::max(1.0, std::fabs(expected));
}

bool figuresAgree(const SeasonStatsPeriod& p) {
    // Counts must nest: matches >= wins >= best streak >= current streak.
    if (p.matches < p.wins || p.wins < p.bestStreak || p.bestStreak < p.currentStreak) return false;
    // With no matches, every derived figure must be unavailable.
    if (p.matches == 0)
        return !p.winPercent && !p.averagePlace && !p.kills && !p.deaths && !p.killDeathRatio;
    if (!p.winPercent || !p.averagePlace) return false;
    if (*p.winPercent > 100 || *p.averagePlace < 1 || *p.averagePlace > 8) return false;
    // The win percent must agree with the counts: 3 wins in 9 matches require about 33.333.
    const double share = 100.0 * static_cast<double>(p.wins) / static_cast<double>(p.matches);
    if (!close(*p.winPercent, share)) return false;
    if (p.kills.has_value() != p.deaths.has_value()) return false;
    // Kills and deaths come together. A ratio exists only when deaths are at least 1, and it must
    // equal kills over deaths, as 12 and 4 give 3.
    if (!p.kills || *p.deaths < 1) return !p.killDeathRatio;
    return p.killDeathRatio &&
           close(*p.killDeathRatio, static_cast<double>(*p.kills) / static_cast<double>(*p.deaths));
}

}  // namespace

bool parseSeasonStatsPeriod(std::string_view text, std::optional<SeasonStatsPeriod>& out) {
    if (text == unavailable) {
        out.reset();
        return true;
    }
    // Length is checked before splitting, so an overlong text is refused without building items.
    if (text.size() > maxPageText) return false;
    const auto items = tabItems(text);
    if (items.size() != 9) return false;
    SeasonStatsPeriod p;
    if (!historyInteger(items[0], p.matches) || !historyInteger(items[1], p.wins) ||
        !historyInteger(items[2], p.currentStreak) || !historyInteger(items[3], p.bestStreak))
        return false;
    if (!optionalHistoryNumber(items[4], p.winPercent) ||
        !optionalHistoryNumber(items[5], p.averagePlace))
        return false;
    // The integers cannot be negative by construction, but the two floating items can be, and they
    // are refused here.
    if ((p.winPercent && *p.winPercent < 0) || (p.averagePlace && *p.averagePlace < 0))
        return false;
    if (!optionalInteger(items[6], p.kills) || !optionalInteger(items[7], p.deaths) ||
        !optionalHistoryNumber(items[8], p.killDeathRatio))
        return false;
    if (!figuresAgree(p)) return false;
    out = p;
    return true;
}

bool parseSeasonStats(const Fields& fields, const std::string& season, const std::string& player,
                      SeasonStatsPage& page) {
    if (fields.size() != 5 || fields[0] != "SEASON_STATS") return false;
    // The reply must echo the requested season and player byte for byte.
    if (fields[1] != season || fields[2] != player) return false;
    SeasonStatsPage parsed;
    // The season must be a canonical integer other than 0 and the int64 maximum.
    if (!historyInteger(season, parsed.season) || parsed.season == 0 ||
        parsed.season == std::numeric_limits<int64_t>::max())
        return false;
    // Either identity kind is accepted, and CPU numbers are not limited to below 8 as in
    // profileIdentity.
    if (!seasonIdentity(player, false) && !seasonIdentity(player, true)) return false;
    parsed.player = player;
    // Either period may be "UNAVAILABLE" independently of the other.
    if (!parseSeasonStatsPeriod(fields[3], parsed.seasonPeriod) ||
        !parseSeasonStatsPeriod(fields[4], parsed.allTime))
        return false;
    page = std::move(parsed);
    return true;
}

}  // namespace vs3::accounts
