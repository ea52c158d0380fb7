/*
 * Draws the frozen season statistics page in two columns: the closing season at x 40 and the
 * all-time totals at season end at x 660. Each column comes from an optional SeasonStatsPeriod; an
 * absent one shows only the unavailable text under its heading. A present one shows nine lines, 36
 * units apart from y 190. Its optional figures go through fixed2Or and integerOr, so a missing one
 * reads as unavailable.
 */
#include "render/pages/page_format.hpp"
#include "render/pages/page_screens.hpp"
#include "render/pages/page_widgets.hpp"

namespace vs3 {
namespace {

using accounts::SeasonStatsPeriod;

void drawPeriod(SDL_Renderer* renderer, float x, const char* heading,
                const std::optional<SeasonStatsPeriod>& period) {
    text(renderer, x, 145, heading, 2, palette::cyan);
    if (!period) {
        text(renderer, x, 190, accounts::unavailable, 2, palette::pale);
        return;
    }
    // Matches, wins and streaks are always present; win %, average place, kills, deaths and K/D
    // may each be absent.
    const std::string lines[9] = {
        "MATCHES " + std::to_string(period->matches),
        "WINS " + std::to_string(period->wins),
        "WIN % " + fixed2Or(period->winPercent),
        "AVERAGE PLACE " + fixed2Or(period->averagePlace),
        "CURRENT STREAK " + std::to_string(period->currentStreak),
        "BEST STREAK " + std::to_string(period->bestStreak),
        "KILLS " + integerOr(period->kills),
        "DEATHS " + integerOr(period->deaths),
        "K/D " + fixed2Or(period->killDeathRatio),
    };
    for (int k = 0; k < 9; ++k)
        text(renderer, x, 190.0f + 36.0f * static_cast<float>(k), lines[k], 2, palette::pale);
}

}  // namespace

void renderSeasonStats(SDL_Renderer* renderer, const accounts::SeasonStatsPage& page,
                       const std::string& seasonText, const std::string& label,
                       const std::string& status) {
    pages::beginFrame(renderer);
    pages::title(renderer, "FROZEN SEASON STATISTICS");
    // The label is cut to 65 bytes.
    text(renderer, 40, 90, "SEASON " + seasonText + " - " + cut(label, 65), 2, palette::amber);
    drawPeriod(renderer, 40, "CLOSING SEASON", page.seasonPeriod);
    drawPeriod(renderer, 660, "ALL TIME AT SEASON END", page.allTime);
    text(renderer, 40, 550, "IMMUTABLE SNAPSHOTS ONLY - MISSING HISTORY IS NEVER RECONSTRUCTED", 2,
         palette::pale);
    pages::refreshButton(renderer);
    pages::backButton(renderer);
    pages::statusLine(renderer, status);
    pages::padHelp(renderer, "X REFRESH  B BACK TO THE FINAL BOARD");
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
