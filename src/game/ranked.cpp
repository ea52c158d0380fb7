/*
 * Match-server operations on a Game for ranked play. They trim the roster, assign CPU identities
 * to seats, take out a forfeiting seat, and hand a CPU seat to a human mid-match. The two roster
 * calls demand FreeForAll rules, so the battle must already be configured; both validate
 * everything before changing state. A handed-over seat gets a fresh shielded ship, which the ring
 * search in spawnNear places near the seat's bay.
 */
#include <algorithm>
#include <stdexcept>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace vs3 {

namespace {

// Seats from `first` on take no part in the match.
void takeOutSeats(Game& game, int first) {
    // takeOutSeats with first = 5 takes out seats 5, 6 and 7.
    for (int seat = first; seat < maxSeats; ++seat) {
        game.ships[seat].alive = false;
        game.ships[seat].lives = 0;
    }
}

void removeProjectilesOf(Game& game, int seat) {
    std::erase_if(game.projectiles, [seat](const Projectile& p) { return p.owner == seat; });
}

// A spot where a fresh ship can appear without touching terrain, ships or bay platforms.
bool safeSpawnSpot(const Game& game, int seat, Vec2 p) {
    const float margin = 60;
    if (p.x < margin || p.x > game.worldWidth() - margin || p.y < margin ||
        p.y > game.worldHeight() - margin)
        return false;
    if (game.acidArena() && p.y > game.acidLine() - 80) return false;
    if (game.terrainIntersectsCircle(p, 17)) return false;
    for (int other = 0; other < game.seatCount(); ++other) {
        const Ship& ship = game.ships[other];
        if (other != seat && ship.alive && length(ship.position - p) < 65) return false;
    }
    for (int bay = 0; bay < game.seatCount(); ++bay)
        if (distanceToRect(p, bayPlatform(game.spawnPoints[bay])) < 14) return false;
    return true;
}

Vec2 spawnNear(const Game& game, int seat, Vec2 bay) {
    // Checks diamond rings of growing radius in 40-unit steps, up to 8 steps (320 units), nearest
    // ring first. The bay point itself is tried first, and the bay is returned unchanged when
    // nothing fits.
    for (int r = 0; r <= 8; ++r) {
        for (int dx = -r; dx <= r; ++dx) {
            const float x = bay.x + 40.0f * static_cast<float>(dx);
            const float dy = static_cast<float>(r - std::abs(dx));
            for (const float y : {bay.y - 40.0f * dy, bay.y + 40.0f * dy})
                if (safeSpawnSpot(game, seat, {x, y})) return {x, y};
        }
    }
    return bay;
}

}  // namespace

void Game::rankedRoster(unsigned seats) {
    if (battleRules != BattleRules::FreeForAll || seats < 4 || seats > 8)
        throw std::invalid_argument("Ranked roster");
    takeOutSeats(*this, static_cast<int>(seats));
}

void Game::rankedProfileRoster(const std::vector<unsigned>& profileIds) {
    if (battleRules != BattleRules::FreeForAll || profileIds.size() < 4 || profileIds.size() > 8)
        throw std::invalid_argument("Ranked profile roster");
    bool used[maxSeats] = {};
    bool human = false;
    for (const unsigned id : profileIds) {
        // Id 0 marks a human and may repeat; CPU ids 1 to 7 may appear at most once. {0,0,3,5}
        // passes, while {0,3,3,5} throws.
        if (id > 7 || (id != 0 && used[id]))
            throw std::invalid_argument("Ranked duplicate or invalid CPU identity");
        used[id] = true;
        human = human || id == 0;
    }
    if (!human) throw std::invalid_argument("Ranked matchmaking requires a human");

    // Seats beyond the list get profile 0 and are then taken out.
    for (int seat = 0; seat < maxSeats; ++seat)
        seatProfiles[seat] =
            seat < static_cast<int>(profileIds.size()) ? static_cast<int32_t>(profileIds[seat]) : 0;
    takeOutSeats(*this, static_cast<int>(profileIds.size()));
}

void Game::rankedForfeit(int seat) {
    // Inactive seats are ignored. Removing the projectiles means none of the seat's shots remain
    // in flight.
    if (!activeSeat(seat)) return;
    ships[seat].alive = false;
    ships[seat].lives = 0;
    removeProjectilesOf(*this, seat);
}

void Game::replaceCpuWithHuman(int seat) {
    if (!activeSeat(seat) || phase != Playing) return;
    // The blast ring only appears if the replaced ship was still alive.
    if (ships[seat].alive) addBlastRing(*this, ships[seat].position);
    removeProjectilesOf(*this, seat);

    Ship fresh;
    fresh.position = spawnPoints[seat];
    fresh.angle = spawnAngles[seat];
    fresh.shieldTime = 2.0f;
    fresh.alive = true;
    ships[seat] = fresh;
    ships[seat].position = spawnNear(*this, seat, spawnPoints[seat]);

    // Contact is cleared in both directions, so no collision carries over to the new ship.
    for (int other = 0; other < maxSeats; ++other)
        shipContact[seat][other] = shipContact[other][seat] = false;
    // The CPU plans are cleared, so nothing left from the CPU carries over to the human.
    cpuIntents[seat] = InputState{};
    cpuThinkTimers[seat] = 0;
}

}  // namespace vs3
