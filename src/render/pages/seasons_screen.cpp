/*
 * Draws the seasons and hall of fame page in one of three views chosen by the view string: "list",
 * "archive", or anything else as honors. Each drawer returns how many rows it drew, and a zero
 * shows "NO VISIBLE RECORDS". Rows take 40-unit slots from y 145, each with a pale first line and
 * a cyan second line. In the list view, selected is a row index. In the archive view it is a drawn
 * slot, counted after top-three filtering.
 */
#include "render/pages/page_format.hpp"
#include "render/pages/page_screens.hpp"
#include "render/pages/page_widgets.hpp"

namespace vs3 {
namespace {

using accounts::SeasonsPage;

std::string subtitle(const std::string& view, const std::string& parameter, bool topThreeOnly,
                     uint64_t pageNumber) {
    std::string line;
    // In honors, any parameter other than "titles" shows podiums.
    if (view == "honors")
        line = parameter == "titles" ? "MOST SEASON TITLES" : "MOST PODIUM FINISHES";
    else if (view == "list")
        line = "SELECT A CLOSED SEASON FOR ITS FINAL BOARD";
    else
        line = "SEASON " + parameter + (topThreeOnly ? " - ORIGINAL TOP THREE" : " - FINAL BOARD");
    return line + " - PAGE " + std::to_string(pageNumber);
}

// What ENTER and a click do on each view.
const char* hint(const std::string& view) {
    if (view == "list") return "ENTER / CLICK: A CLOSED SEASON'S FINAL BOARD";
    if (view == "archive")
        return "ARCHIVED POSITIONS ARE NEVER REALLOCATED; ENTER / CLICK: FROZEN STATS";
    return "TITLES ARE FIRST PLACES, PODIUMS TOP THREES, ON FROZEN BOARDS";
}

// The tab that shows the view: 1 the list, 2 and 3 the hall of fame, 4 a season's board.
int activeTab(const std::string& view, const std::string& parameter) {
    if (view == "list") return 0;
    if (view == "honors") return parameter == "titles" ? 1 : 2;
    // Any view that is neither list nor honors counts as a season board, tab index 3.
    return 3;
}

float slotY(int slot) {
    return 40.0f * static_cast<float>(slot);
}

void rowLines(SDL_Renderer* renderer, int slot, const std::string& first,
              const std::string& second) {
    // Both lines are cut to 96 bytes, 18 units apart within the slot.
    text(renderer, 48, 149 + slotY(slot), cut(first, 96), 2, palette::pale);
    text(renderer, 48, 167 + slotY(slot), cut(second, 96), 2, palette::cyan);
}

int drawList(SDL_Renderer* renderer, const SeasonsPage& page, int selected) {
    int slot = 0;
    for (const accounts::SeasonListRow& row : page.listRows) {
        if (slot == selected)
            panel(renderer, {40, 145 + slotY(slot), 1180, 38}, palette::amber, 230);
        std::string first = "SEASON " + std::to_string(row.season);
        // A closed season with an empty champion name reads "NO ELIGIBLE CHAMPION".
        if (row.final)
            first += " CLOSED - " + (row.champion.empty() ? "NO ELIGIBLE CHAMPION" : row.champion);
        else
            first += " CURRENT - NOT FINAL";
        rowLines(renderer, slot, first,
                 accounts::utcMinute(row.start) + " TO " + accounts::utcMinute(row.end) + " UTC");
        ++slot;
    }
    return slot;
}

int drawArchive(SDL_Renderer* renderer, const SeasonsPage& page, bool topThreeOnly, int selected) {
    int slot = 0;
    for (const accounts::SeasonArchiveRow& row : page.archiveRows) {
        // Rows ranked below third are skipped without taking a slot, so slots stay contiguous.
        if (topThreeOnly && row.rank > 3) continue;
        rowLines(
            renderer, slot,
            "#" + std::to_string(row.rank) + " " + accounts::pilotLabel(row.displayName, row.cpu),
            "FINAL RATING " + std::to_string(accounts::displayRating(row.mu, row.sigma)) +
                " - MATCHES " + std::to_string(row.matches) + " - WINS " +
                std::to_string(row.wins));
        // The selected archive row is underlined at y 182 of its slot, not panelled as in the list
        // view.
        if (slot == selected) {
            setColor(renderer, palette::amber);
            SDL_RenderDrawLineF(renderer, 40, 182 + slotY(slot), 1219, 182 + slotY(slot));
        }
        ++slot;
    }
    return slot;
}

// Honors rows take no selection.
int drawHonors(SDL_Renderer* renderer, const SeasonsPage& page) {
    int slot = 0;
    for (const accounts::SeasonHonorRow& row : page.honorRows) {
        rowLines(renderer, slot,
                 accounts::pilotLabel(row.displayName, row.cpu) + " - TITLES " +
                     std::to_string(row.titles) + " - PODIUMS " + std::to_string(row.podiums),
                 "LAST PODIUM IN SEASON " + std::to_string(row.lastSeason));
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
    const int active = activeTab(view, parameter);
    for (int k = 0; k < 4; ++k) {
        // 4 switches a season's board between its top three and the whole board: elsewhere it
        // does nothing, and looks it.
        const bool unavailable = k == 3 && view != "archive";
        // The active tab's amber wins over grey.
        pages::tab(renderer, k, tabs[k],
                   k == active   ? palette::amber
                   : unavailable ? pages::grey
                                 : palette::cyan);
    }
    text(renderer, 40, 123, subtitle(view, parameter, topThreeOnly, pageNumber), 2, palette::amber);
    int drawn = 0;
    if (view == "list")
        drawn = drawList(renderer, page, selected);
    else if (view == "archive")
        drawn = drawArchive(renderer, page, topThreeOnly, selected);
    else
        drawn = drawHonors(renderer, page);
    if (drawn == 0) text(renderer, 40, 180, "NO VISIBLE RECORDS", 2, palette::pale);
    text(renderer, 40, 550, hint(view), 2, palette::pale);
    // Previous is live from page 2 on.
    pages::previousButton(renderer, "< PREVIOUS", pageNumber > 1);
    // A next cursor of 0 means no further page; top-three mode also disables next.
    pages::nextButton(renderer, "NEXT >", page.nextCursor != 0 && !topThreeOnly);
    pages::refreshButton(renderer);
    pages::backButton(renderer);
    pages::statusLine(renderer, status);
    pages::padHelp(renderer, "LB RB TAB  D-PAD SELECT / PAGE  A OPEN  Y TOP 3  X REFRESH  B BACK");
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
