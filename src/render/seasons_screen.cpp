/*
 * Draws the seasons and hall-of-fame page in one of three views: the season list, one season's
 * archived board, or the honours table. renderSeasons draws the frame, title, tabs and a subtitle
 * built from the view name, then hands the page's rows to the matching draw function. That
 * function lays the rows out in fixed 40-unit slots and returns how many it drew, so an empty
 * result shows a placeholder. The paging buttons are coloured by whether a previous or next page
 * exists.
 */
#include "render/page_format.hpp"
#include "render/page_screens.hpp"
#include "render/page_widgets.hpp"

namespace vs3 {
namespace {

using accounts::SeasonsPage;

std::string kindTag(bool cpu) {
    return cpu ? " [CPU]" : " [HUMAN]";
}

// Any view other than "honors" or "list" is treated as an archive, whose subtitle says whether
// only the top three are shown.
std::string subtitle(const std::string& view, const std::string& parameter, bool topThreeOnly,
                     uint64_t pageNumber) {
    std::string line;
    if (view == "honors")
        line = "FROZEN HONORS - " + parameter;
    else if (view == "list")
        line = "UTC START / END - SELECT CLOSED SEASON";
    else
        line = "SEASON " + parameter + (topThreeOnly ? " - ORIGINAL TOP THREE" : " - FINAL BOARD");
    return line + " - PAGE " + std::to_string(pageNumber);
}

float slotY(int slot) {
    // Each row takes 40 units: slot 2 starts 80 below slot 0, so its lines sit at y 229 and 250.
    return 40.0f * static_cast<float>(slot);
}

void rowLines(SDL_Renderer* renderer, int slot, const std::string& first,
              const std::string& second) {
    // The first line is drawn at scale 2 and cut at 96; the detail line below it is drawn at scale
    // 1 and cut at 180.
    text(renderer, 48, 149 + slotY(slot), cut(first, 96), 2, palette::pale);
    text(renderer, 48, 170 + slotY(slot), cut(second, 180), 1, palette::cyan);
}

int drawList(SDL_Renderer* renderer, const SeasonsPage& page, int selected) {
    int slot = 0;
    for (const accounts::SeasonListRow& row : page.listRows) {
        // The highlight panel is drawn before the row's text so the text stays on top of it.
        if (slot == selected)
            panel(renderer, {40, 145 + slotY(slot), 1180, 38}, palette::amber, 230);
        std::string first = "SEASON " + std::to_string(row.season);
        if (row.final)
            first += " CLOSED - " + (row.champion.empty() ? "NO ELIGIBLE CHAMPION" : row.champion);
        else
            first += " CURRENT - NOT FINAL";
        rowLines(renderer, slot, first,
                 "UTC " + std::to_string(row.start) + " / " + std::to_string(row.end));
        ++slot;
    }
    return slot;
}

int drawArchive(SDL_Renderer* renderer, const SeasonsPage& page, bool topThreeOnly, int selected) {
    int slot = 0;
    for (const accounts::SeasonArchiveRow& row : page.archiveRows) {
        // Skipped rows do not advance slot, so both the layout and `selected` count only the
        // visible rows.
        if (topThreeOnly && row.rank > 3) continue;
        rowLines(renderer, slot,
                 "#" + std::to_string(row.rank) + " " + row.displayName + kindTag(row.cpu),
                 "FROZEN MU " + general8(row.mu) + " SIGMA " + general8(row.sigma) +
                     " CUMULATIVE MATCHES " + std::to_string(row.matches) + " WINS " +
                     std::to_string(row.wins));
        // The selection in the archive view is an amber underline drawn after the row, not a
        // filled panel.
        if (slot == selected) {
            setColor(renderer, palette::amber);
            SDL_RenderDrawLineF(renderer, 40, 182 + slotY(slot), 1219, 182 + slotY(slot));
        }
        ++slot;
    }
    return slot;
}

// The honours view has no selection marker; `selected` is not passed to it.
int drawHonors(SDL_Renderer* renderer, const SeasonsPage& page) {
    int slot = 0;
    for (const accounts::SeasonHonorRow& row : page.honorRows) {
        rowLines(renderer, slot,
                 row.displayName + kindTag(row.cpu) + " TITLES " + std::to_string(row.titles) +
                     " PODIUMS " + std::to_string(row.podiums),
                 row.player + " - LAST FROZEN SEASON " + std::to_string(row.lastSeason));
        ++slot;
    }
    return slot;
}

}  // namespace

void renderSeasons(SDL_Renderer* renderer, const SeasonsPage& page, const std::string& view,
                   const std::string& parameter, bool topThreeOnly, int selected,
                   uint64_t pageNumber, const std::string& status) {
    pages::beginFrame(renderer);
    pages::title(renderer, "SEASONS / HALL OF FAME");
    const char* tabs[4] = {"1 SEASONS", "2 MOST TITLES", "3 MOST PODIUMS", "4 TOP 3 / BOARD"};
    for (int k = 0; k < 4; ++k)
        pages::tab(renderer, k, tabs[k], palette::cyan);
    text(renderer, 40, 123, subtitle(view, parameter, topThreeOnly, pageNumber), 1, palette::amber);
    int drawn = 0;
    if (view == "list")
        drawn = drawList(renderer, page, selected);
    else if (view == "archive")
        drawn = drawArchive(renderer, page, topThreeOnly, selected);
    else
        drawn = drawHonors(renderer, page);
    // A count of zero covers both an empty page and an archive whose rows were all filtered out by
    // topThreeOnly.
    if (drawn == 0) text(renderer, 40, 180, "NO VISIBLE RECORDS", 2, palette::pale);
    text(renderer, 40, 550, "ARCHIVED POSITIONS ARE NEVER REALLOCATED; ENTER / CLICK: FROZEN STATS",
         1, palette::pale);
    // Pale marks a direction that is unavailable: there is no page before page 1.
    pages::previousButton(renderer, "< PREVIOUS", pageNumber > 1 ? palette::cyan : palette::pale);
    // A zero nextCursor means no further page. The top-three view is never paged forward, because
    // its rows come from the first ranks.
    const bool next = page.nextCursor != 0 && !topThreeOnly;
    pages::nextButton(renderer, "NEXT >", next ? palette::cyan : palette::pale);
    pages::refreshButton(renderer);
    pages::backButton(renderer);
    pages::statusLine(renderer, status);
    pages::padHelp(renderer, "LB RB TAB  D-PAD SELECT / PAGE  A OPEN  Y TOP 3  X REFRESH  B BACK");
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
