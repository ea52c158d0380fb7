#include "render/view/camera.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace vs3 {

namespace {

constexpr float viewHeight = 720;

// The first live seat after `seat`, wrapping round so `seat` itself comes last.
std::optional<int> nextLiveSeat(const Game& game, int seat) {
    const int count = game.seatCount();
    for (int step = 1; step <= count; ++step) {
        const int candidate = (seat + step) % count;
        if (game.ships[candidate].alive) return candidate;
    }
    return std::nullopt;
}

}  // namespace

float ceilingMargin(const Game& game, float width) {
    if (width < 1280) return 96;            // the compact band ends at y 86
    return game.battleWorld() ? 170 : 101;  // the eight-seat panel ends at 160, the others at 91
}

float floorMargin(float width) {
    return width < 1280 ? 0 : 188;  // the minimap's panel starts 188 above the bottom
}

Vec2 Camera::update(const Game& game, int seat, float dt, float width, bool smoothFollow) {
    if (width != viewWidth) {
        viewWidth = width;
        valid = false;
    }
    const int count = game.seatCount();
    const int requested = std::clamp(seat, 0, count - 1);

    int followed = requested;
    bool live = false;
    if (game.ships[requested].alive) {
        live = true;
    } else if (valid && requestedSeat == requested && revision == game.terrainRevision) {
        const int previous = followedSeat >= 0 && followedSeat < count ? followedSeat : requested;
        if (game.ships[previous].alive) {
            followed = previous;
            live = true;
        } else if (const std::optional<int> next = nextLiveSeat(game, requested)) {
            followed = *next;
            live = true;
        } else {
            return origin;  // everybody is down: hold still
        }
    } else if (const std::optional<int> next = nextLiveSeat(game, requested)) {
        followed = *next;
        live = true;
    }

    const Ship& ship = game.ships[followed];
    bool jump = !valid || followedSeat != followed || revision != game.terrainRevision ||
                followedLives != ship.lives || (live && !followedAlive);
    requestedSeat = requested;
    if (jump) {
        smooth = smoothFollow;
        focus = ship.position;
    } else if (smooth != smoothFollow) {
        smooth = smoothFollow;
        focus = ship.position;
        jump = true;
    } else if (smoothFollow && live) {
        const Vec2 delta = ship.position - focus;
        if (length(delta) > 220) {
            focus = ship.position;
        } else if (dt >= 0) {
            focus += delta * (1 - std::exp(-6 * std::min(dt, 0.05f)));
        }
    } else {
        focus = ship.position;
    }

    Vec2 target{focus.x - width / 2, focus.y - viewHeight / 2};
    target.x = target.x < 0 ? 0 : std::min(target.x, game.worldWidth() - width);
    // Above the world's top the view may scroll under the HUD band, so that a ship at the
    // ceiling still shows below it.
    // Below the bottom it may scroll under the minimap's band, so that nothing near the world's
    // bottom right corner (a bay, the ship on it) stays hidden under the minimap.
    const float top = -ceilingMargin(game, width);
    const float bottom = game.worldHeight() - viewHeight + floorMargin(width);
    target.y = target.y < top ? top : std::min(target.y, bottom);

    if (jump) {
        origin = target;
        followedAlive = ship.alive;
    } else if (ship.alive) {
        origin += (target - origin) * (1 - std::exp(-8 * std::max(dt, 0.0f)));
        followedAlive = true;
    } else {
        followedAlive = false;
    }
    valid = true;
    followedSeat = followed;
    revision = game.terrainRevision;
    followedLives = ship.lives;
    return origin;
}

}  // namespace vs3
