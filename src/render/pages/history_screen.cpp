/*
 * Draws the rating-history page, either as a chart of one page of history rows with a selectable
 * list beside it, or as the detail of one selected match. renderHistory clears the frame and picks
 * one of the two views by matchOpen. It then adds the status line and the controller help, and
 * presents the frame. The chart first finds its scale over every before and after rating, as
 * converted by displayRating, then plots each row in a 50-unit slot with the last row leftmost.
 * The same selected index highlights a chart segment and a list row, and in the detail view picks
 * the match named in the header.
 */
#include <algorithm>
#include <cmath>
#include <optional>

#include "render/pages/page_format.hpp"
#include "render/pages/page_screens.hpp"
#include "render/pages/page_widgets.hpp"

namespace vs3 {
namespace {

using accounts::HistoryPage;
using accounts::HistoryRow;

// Rejects negative indexes before the cast, so -1 never wraps to a huge size_t.
bool validIndex(int index, size_t size) {
    return index >= 0 && static_cast<size_t>(index) < size;
}

// A participant's name: the one the names reply gave, the identity until it came, and a plain
// word for an identity without a pilot.
std::string pilotLabel(const HistoryRow& row, size_t index, const std::vector<std::string>& names) {
    // While the names reply is shorter than the rows (for instance still empty), the row's
    // identity stands in.
    if (index >= names.size()) return row.id;
    return names[index].empty() ? "UNKNOWN PILOT" : names[index];
}

void drawMatchDetail(SDL_Renderer* renderer, const HistoryPage& page,
                     const std::vector<HistoryRow>& matchRows, int selected,
                     const std::vector<std::string>& names) {
    pages::title(renderer, "MATCH DETAIL");
    text(renderer, 40, 90, "PLACE", 2, palette::amber);
    text(renderer, 112, 90, "PILOT", 2, palette::amber);
    text(renderer, 460, 90, "RATING BEFORE > AFTER  CHANGE", 2, palette::amber);
    // The header needs a valid selection; the participant rows below are drawn either way.
    if (validIndex(selected, page.rows.size())) {
        const HistoryRow& match = page.rows[static_cast<size_t>(selected)];
        text(renderer, 40, 120,
             "MATCH " + cut(match.id, 48) + " - " + accounts::utcMinute(match.time) +
                 " UTC - SEASON " + std::to_string(match.season),
             2, palette::pale);
    }
    for (size_t i = 0; i < matchRows.size(); ++i) {
        const HistoryRow& row = matchRows[i];
        // Participants sit 45 units apart from y 145: the third (i = 2) is at 235.
        const float y = 145.0f + 45.0f * static_cast<float>(i);
        // The pilot whose history this is stands out.
        const Color color = row.id == page.player ? palette::amber : palette::pale;
        text(renderer, 40, y, "#" + std::to_string(row.place), 2, color);
        text(renderer, 112, y, cut(pilotLabel(row, i, names), 28), 2, color);
        text(renderer, 460, y, ratingText(row), 2, color);
    }
    pages::backButton(renderer);
    // The recording is asked for only once the detail has come.
    if (!matchRows.empty())
        pages::button(renderer, {660, 605, 260, 32}, 668, 613, "W - WATCH", palette::cyan);
}

// The vertical scale of the chart: lowest and top rating over every known rating.
struct ChartScale {
    // Whether any rating was seen; lo and top are meaningful only when set.
    bool any = false;
    double lo = 0;
    double top = 0;

    // Maps lo to y 475 and top to y 205, truncating toward zero: with lo 1500 and top 1600, 1550
    // gives 475 - 135 = 340.
    float y(double value) const {
        return 475.0f - static_cast<float>(std::trunc((value - lo) / (top - lo) * 270.0));
    }
};

// Charted values are the ratings players read.
std::optional<double> charted(const std::optional<double>& shown) {
    // An absent rating stays absent, so it is skipped by the scale and not charted.
    if (!shown) return std::nullopt;
    return static_cast<double>(accounts::displayRating(*shown));
}

ChartScale chartScale(const std::vector<HistoryRow>& rows) {
    ChartScale scale;
    double hi = 0;
    for (const HistoryRow& row : rows) {
        // Each row offers its before and after ratings; absent ones add nothing.
        for (const auto& rating : {charted(row.ratingBefore), charted(row.ratingAfter)}) {
            if (!rating) continue;
            // The first rating seen seeds both lo and hi; later ones widen them.
            scale.lo = scale.any ? std::min(scale.lo, *rating) : *rating;
            hi = scale.any ? std::max(hi, *rating) : *rating;
            scale.any = true;
        }
    }
    // A flat history has top raised by one, so y never divides by zero: all ratings 1500 give lo
    // 1500, top 1501.
    scale.top = hi == scale.lo ? scale.lo + 1 : hi;
    return scale;
}

// Oldest match on the left: each row owns a slot 50 units wide, plotted or not.
void plotRatings(SDL_Renderer* renderer, const std::vector<HistoryRow>& rows, int selected,
                 const ChartScale& scale) {
    bool previousPlotted = false;
    float previousEndX = 0, previousEndY = 0;
    for (size_t t = 0; t < rows.size(); ++t) {
        // t counts slots from the left while index walks rows from the end, so the last row sits
        // in slot 0 at x 120.
        const size_t index = rows.size() - 1 - t;
        const HistoryRow& row = rows[index];
        // A row is plotted only with both ratings; its line runs from x0 to x0 + 20.
        const bool plotted = row.ratingBefore && row.ratingAfter;
        if (plotted) {
            const float x0 = 120.0f + 50.0f * static_cast<float>(t);
            const float before = scale.y(*charted(row.ratingBefore));
            const float after = scale.y(*charted(row.ratingAfter));
            setColor(renderer,
                     static_cast<int>(index) == selected ? palette::amber : palette::cyan);
            // Joins the previous row's end to this row's start only when the neighbouring slot was
            // plotted, so a gap breaks the line.
            if (previousPlotted)
                SDL_RenderDrawLineF(renderer, previousEndX, previousEndY, x0, before);
            SDL_RenderDrawLineF(renderer, x0, before, x0 + 20, after);
            // A 7-unit square dot at the after point.
            const SDL_FRect dot{x0 + 17, after - 3, 7, 7};
            SDL_RenderFillRectF(renderer, &dot);
            previousEndX = x0 + 20;
            previousEndY = after;
        }
        // Also set for unplotted rows, which is what breaks the line across a gap.
        previousPlotted = plotted;
    }
}

// Axes first, then the scale labels (only when a rating exists), then the plot.
void drawChart(SDL_Renderer* renderer, const HistoryPage& page, int selected) {
    setColor(renderer, palette::pale);
    SDL_RenderDrawLineF(renderer, 100, 195, 100, 485);
    SDL_RenderDrawLineF(renderer, 100, 485, 610, 485);
    const ChartScale scale = chartScale(page.rows);
    if (scale.any) {
        text(renderer, 40, 180, fixed0(scale.top), 2, palette::pale);
        text(renderer, 40, 490, fixed0(scale.lo), 2, palette::pale);
    }
    plotRatings(renderer, page.rows, selected, scale);
    // Rows exist but none carried a rating, so the chart area is empty.
    if (!page.rows.empty() && !scale.any)
        text(renderer, 130, 320, "SNAPSHOTS UNAVAILABLE", 2, palette::amber);
}

void drawRowList(SDL_Renderer* renderer, const HistoryPage& page, int selected) {
    for (size_t i = 0; i < page.rows.size(); ++i) {
        const HistoryRow& row = page.rows[i];
        // List rows are 40 units apart; the selected one gets an amber panel and amber rating
        // text.
        const float y = 40.0f * static_cast<float>(i);
        const bool chosen = static_cast<int>(i) == selected;
        if (chosen) panel(renderer, {660, 145 + y, 560, 38}, palette::amber, 230);
        text(renderer, 668, 149 + y,
             accounts::utcMinute(row.time) + " - SEASON " + std::to_string(row.season) +
                 " - PLACE " + std::to_string(row.place),
             2, palette::pale);
        text(renderer, 668, 166 + y, ratingText(row), 2, chosen ? palette::amber : palette::cyan);
    }
}

void drawHistoryChart(SDL_Renderer* renderer, const HistoryPage& page, int period, int selected,
                      uint64_t pageNumber) {
    pages::title(renderer, "RATING HISTORY");
    const char* tabs[4] = {"1 CURRENT SEASON", "2 PREVIOUS SEASON", "3 LAST 30 DAYS",
                           "4 ALL HISTORY"};
    for (int k = 0; k < 4; ++k)
        pages::tab(renderer, k, tabs[k], k == period ? palette::amber : palette::cyan);
    text(renderer, 40, 130, "POINTS - PAGE " + std::to_string(pageNumber), 2, palette::amber);
    text(renderer, 40, 155, "OLDER < MATCH ORDER > NEWER", 2, palette::pale);
    drawChart(renderer, page, selected);
    drawRowList(renderer, page, selected);
    text(renderer, 40, 530, "STORED SNAPSHOTS ONLY; GAPS ARE UNKNOWN", 2, palette::pale);
    text(renderer, 40, 550, "UP/DOWN: SELECT  ENTER: MATCH  R: REFRESH", 2, palette::pale);
    // Older pages lie to the left, as older matches do on the chart.
    const bool older = page.nextCursor != accounts::HistoryCursor{0, 0};
    // A next cursor of {0, 0} leaves the older button grey.
    pages::previousButton(renderer, "< OLDER", older);
    // Newer pages exist only from page 2 on.
    pages::nextButton(renderer, "NEWER >", pageNumber >= 2);
    pages::refreshButton(renderer);
    pages::backButton(renderer);
}

}  // namespace

void renderHistory(SDL_Renderer* renderer, const HistoryPage& page,
                   const std::vector<HistoryRow>& matchRows, bool matchOpen, int period,
                   int selected, uint64_t pageNumber, const std::string& status,
                   const std::vector<std::string>& matchNames) {
    pages::beginFrame(renderer);
    if (matchOpen)
        drawMatchDetail(renderer, page, matchRows, selected, matchNames);
    else
        drawHistoryChart(renderer, page, period, selected, pageNumber);
    pages::statusLine(renderer, status);
    // The watch key is offered only once the match detail rows have come.
    pages::padHelp(
        renderer, matchOpen
                      ? (matchRows.empty() ? "B BACK TO THE CHART" : "Y WATCH  B BACK TO THE CHART")
                      : "LB RB PERIOD  D-PAD SELECT / PAGE  A MATCH  X REFRESH  B BACK");
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
