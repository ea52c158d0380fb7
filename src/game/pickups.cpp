/*
 * Drops powerups at random times and places drawn from pickupRng, lets them fall, and gives each
 * one to the first living ship within reach. updatePowerups is the only entry point and is meant
 * to run once per tick with that tick's dt. It filters the list in place, keeping survivors in
 * their order. Each collection updates the ship's pickup counters and sets the effect that matches
 * the kind.
 */
#include <algorithm>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

namespace {

constexpr float pickupFallSpeed = 65.0f;
constexpr float pickupReach = 25.0f;
constexpr float pickupEffectTime = 5.0f;

// Every pickup flashes and is counted. Shield and Triple reset a 5 s timer rather than adding to
// it, Burst sets three shells, and other kinds are only counted.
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

void updatePowerups(Game& game, float dt) {
    game.powerupTimer -= dt;
    // With the sky full the timer runs on below zero, so a drop follows the next collection.
    if (game.powerupTimer <= 0 && game.powerups.size() < maxPowerups) {
        // x lands in [80, 2480) in the duel world and in [80, 5040) in the battle world; y starts
        // from 110.
        const Vec2 span = game.battleWorld() ? Vec2{4960, 2610} : Vec2{2400, 1170};
        Powerup drop;
        drop.position.x = 80 + uniformReal(game.pickupRng, 0, 1) * span.x;
        drop.position.y = 110 + uniformReal(game.pickupRng, 0, 1) * span.y;
        // Both ends are inclusive, so every kind from Shield to Burst can drop.
        drop.kind = uniformInt(game.pickupRng, Shield, Burst);
        game.powerups.push_back(drop);
        // The next drop comes 7 to 12 seconds later.
        game.powerupTimer = 7 + 5 * uniformReal(game.pickupRng, 0, 1);
    }

    const float floor = game.worldHeight();
    size_t kept = 0;
    for (size_t k = 0; k < game.powerups.size(); ++k) {
        // Each pickup is copied, moved and written back at index kept, so the survivors stay in
        // order and the list shrinks only at the resize below.
        Powerup pickup = game.powerups[k];
        pickup.position.y += pickupFallSpeed * dt;  // falls straight through terrain
        // A pickup that reaches the world's height is discarded uncollected.
        if (pickup.position.y >= floor) continue;
        const int seat = collector(game, pickup.position);
        if (seat >= 0) {
            collect(game.ships[seat], pickup.kind);
            continue;
        }
        game.powerups[kept++] = pickup;
    }
    game.powerups.resize(kept);
}

}  // namespace vs3
