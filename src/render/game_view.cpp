#include <vector>

#include "render/draw.hpp"
#include "render/screens.hpp"

namespace vs3 {

namespace {

// A plain world view until the full in-game view lands: walls and ships through the camera.
void drawWorld(SDL_Renderer* renderer, const Game& game) {
    std::vector<SDL_FRect> rects;
    rects.reserve(game.walls.size());
    for (const Wall& wall : game.walls)
        rects.push_back({wall.x, wall.y, wall.w, wall.h});
    SDL_SetRenderDrawColor(renderer, 55, 130, 153, 255);
    cameraRenderFillRectsF(renderer, rects.data(), static_cast<int>(rects.size()));
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        const Ship& ship = game.ships[seat];
        if (!ship.alive) continue;
        setColor(renderer, playerColors[seat]);
        const SDL_FRect hull{ship.position.x - 10, ship.position.y - 10, 20, 20};
        cameraRenderFillRectsF(renderer, &hull, 1);
    }
}

}  // namespace

void renderGame(SDL_Renderer* renderer, const Game& game, int, int, MatchMode, const Graphics*,
                const std::string& onlineStatus, int seat, Camera* camera, float dt,
                float viewWidth, bool present) {
    Camera local;
    Camera& view = camera ? *camera : local;
    if (viewWidth == 1280) {
        setColor(renderer, palette::background);
        SDL_RenderClear(renderer);
    }
    cameraOffset = view.update(game, seat, dt, viewWidth, !onlineStatus.empty());
    drawWorld(renderer, game);
    cameraOffset = {};
    if (present) SDL_RenderPresent(renderer);
}

void renderSplitGame(SDL_Renderer* renderer, const Game& game, const Graphics* graphics,
                     std::array<Camera, 2>& cameras, float dt) {
    setColor(renderer, palette::background);
    SDL_RenderClear(renderer);
    SDL_Rect saved;
    SDL_RenderGetViewport(renderer, &saved);
    for (int half = 0; half < 2; ++half) {
        const SDL_Rect viewport{saved.x + 640 * half, saved.y, 640, 720};
        SDL_RenderSetViewport(renderer, &viewport);
        renderGame(renderer, game, 640, 720, MatchMode::HumanVsHuman, graphics, "", half,
                   &cameras[half], dt, 640, false);
    }
    SDL_RenderSetViewport(renderer, &saved);
    SDL_RenderPresent(renderer);
}

}  // namespace vs3
