#include "render/camera.hpp"

#include <algorithm>

namespace vs3 {

// Plain follow until the full camera rules land: centre the seat's ship, clamped to the world.
Vec2 Camera::update(const Game& game, int seat, float, float width, bool) {
    const int followed = game.activeSeat(seat) ? seat : 0;
    focus = game.ships[followed].position;
    viewWidth = width;
    const float viewHeight = 720;
    origin.x = std::clamp(focus.x - width / 2, 0.0f, std::max(0.0f, game.worldWidth() - width));
    origin.y =
        std::clamp(focus.y - viewHeight / 2, 0.0f, std::max(0.0f, game.worldHeight() - viewHeight));
    valid = true;
    followedSeat = followed;
    requestedSeat = seat;
    return origin;
}

}  // namespace vs3
