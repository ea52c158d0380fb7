/*
 * Draws whichever screen currentScreen picks from the shell state: the exit prompt, the settings,
 * the menu over its background match, or the local match. A split-screen mode draws through the
 * split cameras. Any other mode draws one view at the renderer's output size through the single
 * camera, which the menu case clears so the next match starts from a fresh one.
 */
#include "app/screen_drawing.hpp"

#include "render/graphics.hpp"
#include "render/screens.hpp"

namespace vs3 {

namespace {

void drawLocalMatch(SDL_Renderer* renderer, ShellState& state, const Game& game,
                    const Graphics* graphics, float frameDt) {
    if (splitScreen(static_cast<MatchMode>(state.menu.mode))) {
        renderSplitGame(renderer, game, graphics, state.splitCameras, frameDt);
        return;
    }
    // These starting sizes are replaced by the renderer's output size when the query fills them
    // in.
    int width = 1280;
    int height = 720;
    SDL_GetRendererOutputSize(renderer, &width, &height);
    renderGame(renderer, game, width, height, static_cast<MatchMode>(state.menu.mode), graphics, "",
               0, &state.singleCamera, frameDt, 1280, true);
}

}  // namespace

void drawScreen(SDL_Renderer* renderer, ShellState& state, ShellParts parts,
                const Graphics* graphics, float frameDt) {
    switch (currentScreen(state)) {
        case Screen::ExitConfirmation:
            renderExitConfirmation(renderer, true, false);
            return;
        case Screen::Settings:
            renderSettings(renderer, state.editControls.players, state.settings,
                           {parts.controllers.connected(0), parts.controllers.connected(1)});
            return;
        case Screen::Menu:
            state.singleCamera = {};
            renderMenu(renderer, parts.localGame, state.menu, graphics, state.joinNextRound,
                       state.menuNotice);
            return;
        case Screen::LocalMatch:
            drawLocalMatch(renderer, state, parts.localGame, graphics, frameDt);
            return;
    }
}

}  // namespace vs3
