// Feeds hostile frozen statistics replies to parseSeasonStats, the season and player taken from
// the reply so that its echo checks can pass.
#include "accounts/pages.hpp"
#include "page_input.hpp"
#include "require.hpp"

using namespace vs3::accounts;

namespace {

// An absent period has nothing to check.
void checkPeriod(const std::optional<SeasonStatsPeriod>& period) {
    if (!period) return;
    // The counts must nest, matches ≥ wins ≥ best streak ≥ current streak, so 5 matches with 6
    // wins fails.
    require(period->matches >= period->wins && period->wins >= period->bestStreak &&
                period->bestStreak >= period->currentStreak,
            "counts out of order");
    // Any period with matches must carry both a win percent and an average place.
    require(period->matches == 0 || (period->winPercent && period->averagePlace),
            "played period without shares");
    require(!period->averagePlace || (*period->averagePlace >= 1 && *period->averagePlace <= 8),
            "average place outside 1 to 8");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> fields = nulPieces(data, size);
    SeasonStatsPage page;
    // A season of 77, an empty player and no periods mark the untouched page that a refusal must
    // leave.
    page.season = 77;
    if (!parseSeasonStats(fields, fieldOr(fields, 1), fieldOr(fields, 2), page)) {
        require(page.season == 77 && page.player.empty() && !page.seasonPeriod && !page.allTime,
                "refusal changed the page");
        return 0;
    }
    // The season must echo as exact decimal text, so a reply with "077" fails, because to_string
    // gives "77".
    require(page.season > 0 && std::to_string(page.season) == fields[1], "season not echoed");
    require(page.player == fields[2], "player not echoed");
    // The season period and the all-time figures obey the same rules.
    checkPeriod(page.seasonPeriod);
    checkPeriod(page.allTime);
    return 0;
}
