// Feeds hostile period texts to parseSeasonStatsPeriod: a refusal keeps the old period, an
// accepted one has figures that agree with each other.
#include <cmath>

#include "accounts/pages.hpp"
#include "require.hpp"

using namespace vs3::accounts;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The period starts out present with matches set to -7, which a refusal must leave in place.
    std::optional<SeasonStatsPeriod> period{std::in_place};
    period->matches = -7;
    if (!parseSeasonStatsPeriod(text, period)) {
        require(period && period->matches == -7, "refusal changed the period");
        return 0;
    }
    // An accepted text either fits maxPageText or is exactly the unavailable marker.
    require(text.size() <= maxPageText || text == unavailable, "accepted an overlong text");
    // An accepted text may clear the period, which leaves nothing more to check.
    if (!period) return 0;
    require(period->matches >= period->wins && period->wins >= 0, "wins out of range");
    // With no matches there is no share to compare, and no division by zero.
    if (period->matches == 0) return 0;
    // For example, 3 wins in 4 matches gives a share of 75, and winPercent must lie within 1e-9 ×
    // 75 of it.
    const double share = 100.0 * double(period->wins) / double(period->matches);
    require(std::fabs(*period->winPercent - share) <= 1e-9 * std::max(1.0, share),
            "win share disagrees");
    // Kills and deaths come as a pair, and a ratio needs at least one death.
    require(period->kills.has_value() == period->deaths.has_value(), "kills without deaths");
    require(!period->killDeathRatio || (period->deaths && *period->deaths >= 1),
            "ratio without deaths");
    return 0;
}
