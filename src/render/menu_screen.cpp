#include <string>

#include "render/draw.hpp"
#include "render/screens.hpp"

namespace vs3 {

// A plain menu until the full menu screen lands: title and the selectable rows.
void renderMenu(SDL_Renderer* renderer, const Game&, const Menu& menu, const Graphics*,
                bool joinNextRound) {
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    SDL_SetRenderDrawColor(renderer, 4, 8, 18, 215);
    const SDL_FRect backing{48, 184, 640, 415};
    SDL_RenderFillRectF(renderer, &backing);
    text(renderer, 72, 64, "VAMOR SKARVENS", 6, palette::cyan);
    text(renderer, 76, 127, "GRAVITY COMBAT AND SPEEDRACE", 2, palette::amber);
    text(renderer, 710, 127, joinNextRound ? "F6 JOIN: NEXT ROUND" : "F6 JOIN: NOW - NEW SHIP", 2,
         palette::cyan);
    const std::string start = menu.mode == 2   ? "START SPEEDRACE"
                              : menu.mode == 3 ? "START NETWORK TEST"
                                               : "START MATCH";
    std::vector<std::string> rows{
        "ARENA: " + (menu.customArena ? std::string("CUSTOM MAP")
                                      : arenaName(static_cast<ArenaId>(menu.arena))),
        "MODE: " + modeName(static_cast<MatchMode>(menu.mode))};
    if (menu.mode == 2)
        rows.push_back("FUEL: " + std::to_string(menu.fuel) + " - LIGHTER IS FASTER");
    rows.insert(rows.end(), {start, "SETTINGS", "QUIT"});
    const int scale = menu.mode == 2 ? 2 : 3;
    for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
        const bool selected = k == menu.row;
        if (selected) {
            SDL_SetRenderDrawColor(renderer, 25, 52, 75, 255);
            const SDL_FRect fill{64, 206.0f + 56 * k, 608, 44};
            SDL_RenderFillRectF(renderer, &fill);
            setColor(renderer, palette::amber);
            const SDL_FRect marker{64, 206.0f + 56 * k, 4, 44};
            SDL_RenderFillRectF(renderer, &marker);
        }
        text(renderer, 82, 220.0f + 56 * k, rows[k], scale,
             selected ? palette::amber : Color{180, 202, 220, 255});
    }
    text(renderer, 76, 540, "UP DOWN - SELECT", 2, {180, 202, 220, 255});
    text(renderer, 76, 570, "LEFT RIGHT - CHANGE    ENTER - CONFIRM", 2, {180, 202, 220, 255});
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
