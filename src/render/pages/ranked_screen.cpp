/*
 * Draws the ranking page, or the ranked FFA view when page is negative, from four text blocks: own
 * rank, the players list, season champions and the last match. The clickable links come from
 * accounts::profileLinks over the same blocks. Link 0 is the own-profile button; the other links
 * are player lines or match participants. A selected player link replaces its line in the list:
 * selectedPlayerY reports that line's y, drawBlock skips it, and drawLinks draws it highlighted.
 * Links at y 474 or lower on screen are participants and are always drawn.
 */
#include <cmath>

#include "accounts/page_text.hpp"
#include "render/pages/page_format.hpp"
#include "render/pages/page_screens.hpp"
#include "render/pages/page_widgets.hpp"

namespace vs3 {
namespace {

using accounts::ProfileLink;

// Lines of a ranking text, each only its display part before a TAB, cut to `bytes`. The line
// at `skipY` is left to its selected link, which draws it once.
void drawBlock(SDL_Renderer* renderer, const std::string& block, float x, float y0, size_t lines,
               size_t bytes, float skipY = -1) {
    const auto all = accounts::pageLines(block, lines);
    for (size_t k = 0; k < all.size() && k < lines; ++k) {
        const std::string_view line = all[k];
        // An exact float match: skipY comes from an integer link y, so it hits only a line on the
        // 26-unit grid, such as 124 + 26 * 2 = 176.
        if (y0 + 26.0f * static_cast<float>(k) == skipY) continue;
        // Only the text before the first TAB is shown; a line without one is shown whole.
        text(renderer, x, y0 + 26.0f * static_cast<float>(k),
             cut(line.substr(0, line.find('\t')), bytes), 2, palette::pale);
    }
}

SDL_FRect linkRect(const ProfileLink& link) {
    return {static_cast<float>(link.x), static_cast<float>(link.y), static_cast<float>(link.width),
            static_cast<float>(link.height)};
}

// The own-profile button always; a player's name only while selected (in place of its line of
// the list); the last match's participants always, as large as their rows allow.
void drawLinks(SDL_Renderer* renderer, const std::vector<ProfileLink>& links, int selected) {
    for (size_t i = 0; i < links.size(); ++i) {
        const ProfileLink& link = links[i];
        const bool chosen = static_cast<int>(i) == selected;
        const float x = static_cast<float>(link.x) + 5;
        const std::string label = cut(link.label, 45);
        // Link 0 is always drawn as a panel button, amber when selected.
        if (i == 0) {
            const Color color = chosen ? palette::amber : palette::cyan;
            panel(renderer, linkRect(link), color, 230);
            text(renderer, x, static_cast<float>(link.y) + 3, label, 2, color);
            continue;
        }
        // Label rows are 25 (players) or 18 (participants) units tall: text of 14 centred.
        const float y = static_cast<float>(link.y) + (static_cast<float>(link.height) - 14) / 2;
        if (chosen) {
            panel(renderer, linkRect(link), palette::amber, 230);
            // Flooring keeps text on whole units: height 25 gives an offset of 5.5, drawn at
            // link.y + 5.
            text(renderer, x, std::floor(y), label, 2, palette::amber);
        } else if (link.y >= 474) {
            text(renderer, x, std::floor(y), label, 2, palette::cyan);
        }
    }
}

// The y of the players line that the selected link draws, or -1.
float selectedPlayerY(const std::vector<ProfileLink>& links, int selected) {
    // Selection 0 is the own-profile button and never a list line, so it, like an out-of-range
    // index, gives -1.
    if (selected <= 0 || static_cast<size_t>(selected) >= links.size()) return -1;
    const ProfileLink& link = links[static_cast<size_t>(selected)];
    // Participant links are not lines of the players list, so they skip nothing.
    return link.y < 474 ? static_cast<float>(link.y) : -1;
}

void drawPageButtons(SDL_Renderer* renderer, const std::string& players, int page, bool hasNext,
                     bool busy) {
    // Previous is grey on the first page or while busy; next needs a further page and no request
    // in flight.
    pages::button(renderer, {660, 410, 240, 36}, 670, 420, "< PREVIOUS",
                  busy || page == 0 ? pages::grey : palette::cyan);
    pages::button(renderer, {920, 410, 300, 36}, 930, 420, "NEXT >",
                  hasNext && !busy ? palette::cyan : pages::grey);
    pages::button(renderer, {40, 605, 260, 32}, 50, 615, "BACK [ESC]", palette::cyan);
    if (players.empty()) text(renderer, 660, 150, "NO ELIGIBLE PLAYERS", 2, palette::pale);
}

}  // namespace

void renderRanked(SDL_Renderer* renderer, const std::array<std::string, 4>& blocks,
                  const std::string& status, int page, bool hasNext, bool busy, int selectedLink) {
    const bool rankedPlay = page < 0;
    pages::beginFrame(renderer);
    pages::title(renderer, rankedPlay ? "RANKED FFA" : "RANKING");
    text(renderer, 40, 90, "YOUR RANK / PLACEMENTS", 2, palette::amber);
    drawBlock(renderer, blocks[0], 40, 124, 7, 48);
    text(renderer, 660, 90,
         rankedPlay ? std::string("TOP PLAYERS") : "PLAYERS - PAGE " + std::to_string(page + 1), 2,
         palette::amber);
    const std::vector<ProfileLink> links = accounts::profileLinks(blocks);
    // Links are built before the list is drawn, so the selected line can be skipped.
    drawBlock(renderer, blocks[1], 660, 124, 10, 47, selectedPlayerY(links, selectedLink));
    text(renderer, 40, 342, "LAST COMPLETED MATCH", 2, palette::amber);
    drawBlock(renderer, blocks[3], 40, 378, 2, 48);
    text(renderer, 40, 460, "SEASON CHAMPIONS", 2, palette::amber);
    drawBlock(renderer, blocks[2], 40, 490, 4, 48);
    text(renderer, 660, 454, "MATCH PARTICIPANTS - SELECT PROFILE", 2, palette::amber);
    drawLinks(renderer, links, selectedLink);
    // Paging buttons appear only on the ranking page, not during ranked play.
    if (!rankedPlay) drawPageButtons(renderer, blocks[1], page, hasNext, busy);
    pages::button(renderer, {660, 35, 560, 32}, 668, 43, "SEASONS / HALL OF FAME [S]",
                  palette::cyan);
    pages::statusLine(renderer, status, 645);
    text(renderer, 40, 684,
         rankedPlay ? "UP/DOWN ENTER: PROFILE - P: SELF - ESC: BACK"
                    : "UP/DOWN ENTER: PROFILE - P: SELF - LEFT/RIGHT: PAGE",
         2, palette::cyan);
    pages::padHelp(renderer, rankedPlay
                                 ? "D-PAD SELECT  A PROFILE  Y SEASONS  B BACK  START SHOW / HIDE"
                                 : "D-PAD SELECT / PAGE  A PROFILE  Y SEASONS  X REFRESH  B BACK");
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
