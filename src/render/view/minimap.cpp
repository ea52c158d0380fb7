/*
 * Keeps a throttled snapshot of ship positions and draws the corner map. Minimap::update copies
 * each seat's position and alive flag at most once every 2 seconds. It refreshes at once on first
 * use or when the terrain revision changes. drawMinimap calls it every frame, draws the walls from
 * the live game scaled to the 224 by 126 map, then draws a marker for each seat the snapshot holds
 * as alive.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include "render/shapes.hpp"
#include "render/view/game_view.hpp"

namespace vs3 {

namespace {

constexpr float refreshSeconds = 2;
constexpr float mapX = 1024;
constexpr float mapY = 554;
constexpr float mapWidth = 224;
constexpr float mapHeight = 126;

}  // namespace

void Minimap::update(const Game& game, float dt) {
    if (valid && revision == game.terrainRevision) {
        // A negative dt is ignored, so the timer never runs backward.
        timer += std::max(dt, 0.0f);
        if (timer < refreshSeconds) return;
    } else {
        timer = 0;
    }
    // fmod keeps the overshoot: a timer of 2.3 leaves 0.3, so refreshes stay on a 2-second beat
    // and do not drift with frame length.
    timer = std::fmod(timer, refreshSeconds);
    for (int seat = 0; seat < game.seatCount(); ++seat) {
        positions[seat] = game.ships[seat].position;
        alive[seat] = game.ships[seat].alive;
    }
    valid = true;
    revision = game.terrainRevision;
}

void drawMinimap(SDL_Renderer* renderer, const HudView& view) {
    const Game& game = view.game;
    Minimap& minimap = view.minimap;
    minimap.update(game, view.dt);
    // Opaque, so the terrain beneath never mixes with the map's walls.
    panel(renderer, {1016, 532, 240, 156}, {75, 135, 165, 240}, 255);
    text(renderer, 1024, 540, "MAP   PLAYERS   2S", 1, palette::pale);

    const float scaleX = mapWidth / game.worldWidth();
    const float scaleY = mapHeight / game.worldHeight();
    thread_local std::vector<SDL_FRect> walls;
    walls.clear();
    for (const Wall& wall : game.walls)
        walls.push_back(mapRect({mapX, mapY}, scaleX, scaleY, wall));
    SDL_SetRenderDrawColor(renderer, 118, 160, 186, 255);
    cameraRenderFillRectsF(renderer, walls.data(), static_cast<int>(walls.size()));

    for (int seat = 0; seat < game.seatCount(); ++seat) {
        if (!minimap.alive[seat]) continue;
        // In a speed race seat 1 gets no marker.
        if (seat == 1 && view.mode == MatchMode::SpeedRace) continue;
        const Vec2 position = minimap.positions[seat];
        // Positions are clamped into the map, so a ship outside the world sits on the map's edge.
        const Vec2 marker{
            mapX + std::clamp(position.x / game.worldWidth(), 0.0f, 1.0f) * mapWidth,
            mapY + std::clamp(position.y / game.worldHeight(), 0.0f, 1.0f) * mapHeight};
        SDL_SetRenderDrawColor(renderer, 3, 7, 14, 255);
        centredRows(renderer, marker, {0, 3, 4, 4, 4, 5, 4, 4, 4, 3, 0});
        setColor(renderer, view.style.seat(game, seat));
        centredRows(renderer, marker, {0, 2, 2, 3, 2, 2, 0});
        // The viewed seat's marker gets an extra ring.
        if (seat == view.seat) circle(renderer, marker, 5, {225, 245, 255, 255});
    }
}

}  // namespace vs3
