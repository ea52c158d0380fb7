/*
 * Draws one seat's view of a match, or two side-by-side halves, and gives the other view code its
 * seat labels and colours. renderGame asks the camera for the view's top-left and draws the world
 * and ships with that camera offset inside a clip of the view's size. It then restores the
 * viewport, clip and offset and draws the head-up display in screen coordinates. renderSplitGame
 * clears once, runs renderGame for seats 0 and 1 in the two 640-pixel halves without presenting,
 * then draws the divider and presents once.
 */
#include "render/game_view.hpp"

#include <algorithm>

#include "render/screens.hpp"

namespace vs3 {

std::string pilotName(const Game& game, int seat) {
    // The shift and mask test this seat's bit; waitingSeats 0b100 marks seat 2.
    if (seat >= 0 && seat < game.seatCount() && (game.waitingSeats >> seat & 1u) != 0)
        return cpuName(seat);
    if (seat >= 0 && seat < maxSeats && !game.pilotNames[seat].empty())
        return game.pilotNames[seat];
    // Seat 2 with no name becomes "P3".
    return "P" + std::to_string(seat + 1);
}

Color seatColor(const Game& game, int seat) {
    // Under team rules even seats take the first colour and odd seats the second; the clamp keeps
    // any other index inside the eight colours.
    const int index = game.battleRules == BattleRules::Teams ? seat % 2 : seat;
    return playerColors[std::clamp(index, 0, maxSeats - 1)];
}

Color pickupColor(int kind) {
    switch (kind) {
        case Triple:
            return {255, 193, 65, 255};
        case Burst:
            return {190, 130, 255, 255};
        default:
            return {80, 255, 170, 255};
    }
}

void renderGame(SDL_Renderer* renderer, const Game& game, int, int, MatchMode mode,
                const Graphics* graphics, const std::string& onlineStatus, int seat, Camera* camera,
                float dt, float viewWidth, bool present) {
    Camera localCamera;
    // With no camera given, a fresh one serves this frame only.
    Camera& view = camera ? *camera : localCamera;
    const Vec2 origin = view.update(game, seat, dt, viewWidth, !onlineStatus.empty());

    SDL_Rect savedViewport{};
    SDL_Rect savedClip{};
    SDL_RenderGetViewport(renderer, &savedViewport);
    SDL_RenderGetClipRect(renderer, &savedClip);
    const bool clipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
    cameraOffset = origin;
    const SDL_Rect clip{0, 0, static_cast<int>(viewWidth), 720};
    SDL_RenderSetClipRect(renderer, &clip);
    // Split-screen halves share one target, which renderSplitGame clears once.
    if (viewWidth == 1280) {
        setColor(renderer, palette::background);
        SDL_RenderClear(renderer);
    }
    drawWorldLayer(renderer, game, graphics, origin, viewWidth);
    drawShips(renderer, game);
    // Zeroed before the HUD so its primitives draw in screen coordinates.
    cameraOffset = {};
    SDL_RenderSetViewport(renderer, &savedViewport);
    SDL_RenderSetClipRect(renderer, clipped ? &savedClip : nullptr);

    Minimap localMinimap;
    const HudView hud{game, mode, onlineStatus, seat,
                      view, dt,   viewWidth,    graphics ? graphics->minimap : localMinimap};
    drawHud(renderer, hud);
    if (present) SDL_RenderPresent(renderer);
}

void renderSplitGame(SDL_Renderer* renderer, const Game& game, const Graphics* graphics,
                     std::array<Camera, 2>& cameras, float dt) {
    SDL_Rect savedViewport{};
    SDL_Rect savedClip{};
    SDL_RenderGetViewport(renderer, &savedViewport);
    SDL_RenderGetClipRect(renderer, &savedClip);
    const bool clipped = SDL_RenderIsClipEnabled(renderer) == SDL_TRUE;
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    for (int half = 0; half < 2; ++half) {
        const SDL_Rect viewport{savedViewport.x + 640 * half, savedViewport.y, 640, 720};
        // Each half starts unclipped; renderGame then sets its own clip of 640 by 720 inside the
        // half's viewport.
        SDL_RenderSetClipRect(renderer, nullptr);
        SDL_RenderSetViewport(renderer, &viewport);
        renderGame(renderer, game, 640, 720, game.mode, graphics, "", half, &cameras[half], dt, 640,
                   false);
    }
    SDL_RenderSetViewport(renderer, &savedViewport);
    SDL_RenderSetClipRect(renderer, clipped ? &savedClip : nullptr);
    setColor(renderer, palette::cyan);
    // Drawn after the full viewport is back, on the last column of the left half.
    SDL_RenderDrawLineF(renderer, 639, 0, 639, 720);
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
