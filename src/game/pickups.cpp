#include <algorithm>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

namespace {

constexpr float pickupFallSpeed = 65.0f;
constexpr float pickupReach = 25.0f;
constexpr float pickupEffectTime = 5.0f;

void collect(Ship& ship, int32_t kind) {
    ship.pickupFlash = 0.65f;
    ship.pickupCount += 1;
    ship.lastPickup = kind;
    switch (kind) {
        case Shield:
            ship.shieldTime = pickupEffectTime;
            break;
        case Triple:
            ship.tripleTime = pickupEffectTime;
            break;
        case Burst:
            ship.burstShells = 3;
            break;
        default:
            break;
    }
}

// The first alive ship in seat order that reaches the pickup, or -1.
int collector(const Game& game, Vec2 at) {
    for (int seat = 0; seat < maxSeats; ++seat) {
        const Ship& ship = game.ships[seat];
        if (ship.alive && length(ship.position - at) < pickupReach) return seat;
    }
    return -1;
}

}  // namespace

void Game::updatePowerups(float dt) {
    powerupTimer -= dt;
    // With the sky full the timer runs on below zero, so a drop follows the next collection.
    if (powerupTimer <= 0 && powerups.size() < maxPowerups) {
        const Vec2 span = battleWorld() ? Vec2{4960, 2610} : Vec2{2400, 1170};
        Powerup drop;
        drop.position.x = 80 + uniformReal(pickupRng, 0, 1) * span.x;
        drop.position.y = 110 + uniformReal(pickupRng, 0, 1) * span.y;
        drop.kind = uniformInt(pickupRng, Shield, Burst);
        powerups.push_back(drop);
        powerupTimer = 7 + 5 * uniformReal(pickupRng, 0, 1);
    }

    const float floor = worldHeight();
    size_t kept = 0;
    for (size_t k = 0; k < powerups.size(); ++k) {
        Powerup pickup = powerups[k];
        pickup.position.y += pickupFallSpeed * dt;  // falls straight through terrain
        if (pickup.position.y >= floor) continue;
        const int seat = collector(*this, pickup.position);
        if (seat >= 0) {
            collect(ships[seat], pickup.kind);
            continue;
        }
        powerups[kept++] = pickup;
    }
    powerups.resize(kept);
}

}  // namespace vs3
