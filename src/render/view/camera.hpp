#pragma once

#include <cstdint>

#include "game/game.hpp"

namespace vs3 {

// How far above the world's top a view of `width` may scroll: the height of its layout's HUD
// band and a ship's clearance.
float ceilingMargin(const Game& game, float width);
// How far below the world's bottom a view of `width` may scroll: the height of the full-width
// layouts' minimap band, so that a followed ship and its bay never sit under the minimap.
float floorMargin(float width);

// Follows one pilot through the world; one per view.
struct Camera {
    Vec2 origin;
    Vec2 focus;
    bool smooth = false;
    float viewWidth = 0;
    bool valid = false;
    bool followedAlive = false;
    int32_t followedSeat = -1;
    int32_t requestedSeat = -1;
    int32_t followedLives = 0;
    uint64_t revision = 0;

    // Advances the camera by one frame and returns the new origin.
    Vec2 update(const Game& game, int seat, float dt, float viewWidth, bool smoothFollow);
};

}  // namespace vs3
