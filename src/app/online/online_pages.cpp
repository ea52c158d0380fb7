/*
 * Maps a left click on the online page being shown to the key that page already handles, so clicks
 * and keys share one handler. Positions are fixed screen coordinates. Each page's hit test checks
 * its rows or names first and its buttons after them, and returns key 0 when the point hits
 * nothing.
 */
#include "app/online/online_pages.hpp"

#include <SDL.h>

namespace vs3 {

namespace {

bool inside(Vec2 point, float x0, float x1, float y0, float y1) {
    // The ranges are half-open, so a point on the right or bottom edge belongs to the next area.
    return point.x >= x0 && point.x < x1 && point.y >= y0 && point.y < y1;
}

// The band of list row i on the seasons and history pages.
bool inRow(Vec2 point, float x0, size_t i) {
    // Rows are 40 apart but only 38 high, so a click in the 2-unit gap hits no row; row 2 spans
    // 225 to 263.
    const float top = 145.0f + 40.0f * static_cast<float>(i);
    return inside(point, x0, 1220, top, top + 38);
}

// The row under the point among `rows` list rows, or -1.
int rowAt(Vec2 point, float x0, size_t rows) {
    for (size_t i = 0; i < rows; ++i)
        if (inRow(point, x0, i)) return static_cast<int>(i);
    return -1;
}

// Buttons and tabs shared by the seasons and history pages.
int commonButtonAt(Vec2 point, bool tabs) {
    if (inside(point, 40, 300, 605, 637)) return SDL_SCANCODE_ESCAPE;
    if (inside(point, 40, 310, 570, 602)) return SDL_SCANCODE_LEFT;
    if (inside(point, 330, 600, 570, 602)) return SDL_SCANCODE_RIGHT;
    if (inside(point, 660, 920, 605, 637)) return SDL_SCANCODE_R;
    // All tabs share one strip; when tabs is false, that strip answers nothing.
    if (!tabs || !inside(point, 40, 1225, 85, 117)) return 0;
    constexpr std::array<int, 4> keys{SDL_SCANCODE_1, SDL_SCANCODE_2, SDL_SCANCODE_3,
                                      SDL_SCANCODE_4};
    for (size_t k = 0; k < keys.size(); ++k) {
        const float x0 = 40.0f + 300.0f * static_cast<float>(k);
        // Tabs are 285 wide and placed every 300: x = 650 falls in the third tab (640 to 925) and
        // gives key 3, while x = 330 falls in a gap and gives 0.
        if (point.x >= x0 && point.x < x0 + 285) return keys[k];
    }
    return 0;
}

PageClick seasonsClick(const OnlinePages& pages, Vec2 point) {
    // Rows are clickable only in the list or archive view with no statistics on top; clicks on the
    // honors view reach only the buttons.
    if (!pages.statsOpen && (pages.seasonView == "list" || pages.seasonView == "archive")) {
        const int row = rowAt(point, 40, seasonRowCount(pages));
        if (row >= 0) return {SDL_SCANCODE_RETURN, row};
    }
    return {commonButtonAt(point, true)};
}

PageClick historyClick(const OnlinePages& pages, Vec2 point) {
    if (!pages.matchOpen) {
        const int row = rowAt(point, 660, pages.historyPage.rows.size());
        if (row >= 0) return {SDL_SCANCODE_RETURN, row};
    } else if (!pages.matchRows.empty() && inside(point, 660, 920, 605, 637)) {
        return {SDL_SCANCODE_W};
    }
    return {commonButtonAt(point, !pages.matchOpen)};
}

PageClick profileClick(Vec2 point) {
    if (!inside(point, 0, 1280, 605, 637)) return {};
    if (point.x >= 40 && point.x < 300) return {SDL_SCANCODE_ESCAPE};
    if (point.x >= 660 && point.x < 920) return {SDL_SCANCODE_R};
    if (point.x >= 950 && point.x < 1230) return {SDL_SCANCODE_H};
    return {};
}

PageClick rankedClick(const OnlinePages& pages, bool rankingOnly, Vec2 point) {
    if (inside(point, 660, 1220, 35, 67)) return {SDL_SCANCODE_S};
    // The index is the link's position in profileLinks' result, which rankedPageKey reads in the
    // same order.
    const std::vector<accounts::ProfileLink> links = accounts::profileLinks(pages.rankedStrings);
    for (size_t i = 0; i < links.size(); ++i) {
        const accounts::ProfileLink& link = links[i];
        const float x = static_cast<float>(link.x), y = static_cast<float>(link.y);
        if (inside(point, x, x + static_cast<float>(link.width), y,
                   y + static_cast<float>(link.height)))
            return {SDL_SCANCODE_RETURN, static_cast<int>(i)};
    }
    if (rankingOnly && inside(point, 660, 900, 410, 446)) return {SDL_SCANCODE_LEFT};
    if (rankingOnly && inside(point, 920, 1220, 410, 446)) return {SDL_SCANCODE_RIGHT};
    if (inside(point, 40, 300, 605, 637)) return {SDL_SCANCODE_ESCAPE};
    return {};
}

}  // namespace

OnlinePage topPage(const OnlinePages& pages) {
    if (pages.seasonsOpen) return pages.statsOpen ? OnlinePage::SeasonStats : OnlinePage::Seasons;
    if (pages.historyOpen) return OnlinePage::History;
    if (pages.profileOpen) return OnlinePage::Profile;
    if (pages.rankedPageOpen) return OnlinePage::Ranked;
    return OnlinePage::None;
}

std::vector<size_t> visibleArchiveRows(const OnlinePages& pages) {
    std::vector<size_t> rows;
    const auto& archive = pages.seasonsPage.archiveRows;
    for (size_t i = 0; i < archive.size(); ++i)
        if (!pages.topThreeOnly || archive[i].rank < 4) rows.push_back(i);
    return rows;
}

size_t seasonRowCount(const OnlinePages& pages) {
    if (pages.seasonView == "list") return pages.seasonsPage.listRows.size();
    // The archive counts only its visible rows, so selection indices run over visible slots.
    if (pages.seasonView == "archive") return visibleArchiveRows(pages).size();
    return 0;
}

PageClick pageClickAt(const OnlinePages& pages, bool rankingOnly, Vec2 point) {
    switch (topPage(pages)) {
        case OnlinePage::Seasons:
        case OnlinePage::SeasonStats:
            return seasonsClick(pages, point);
        case OnlinePage::History:
            return historyClick(pages, point);
        case OnlinePage::Profile:
            return profileClick(point);
        case OnlinePage::Ranked:
            return rankedClick(pages, rankingOnly, point);
        case OnlinePage::None:
            return {};
    }
    // Reached only by a value outside the enum.
    return {};
}

}  // namespace vs3
