/*
 * Draws the quit confirmation as one whole frame on a cleared screen: a panel with the question, a
 * line that depends on whether the match is online, and the confirm and cancel keys.
 */
#include "render/draw.hpp"
#include "render/screens.hpp"

namespace vs3 {

void renderExitConfirmation(SDL_Renderer* renderer, bool, bool online) {
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    panel(renderer, {180, 220, 920, 280}, palette::cyan, 230);
    text(renderer, 230, 258, "QUIT VAMOR SKARVENS?", 4, palette::amber);
    text(renderer, 230, 320, online ? "ONLINE MATCH DOES NOT PAUSE" : "THE GAME WILL CLOSE", 2,
         palette::pale);
    text(renderer, 230, 378, "ENTER / A / START - CONFIRM", 2, palette::cyan);
    text(renderer, 230, 423, "ESC / B / BACK - CANCEL", 2, palette::pink);
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
