#pragma once

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/game.hpp"

// Constants and small helpers shared by the pieces of one tick (flight, weapons, rules).
namespace vs3 {

constexpr float pi = std::numbers::pi_v<float>;
constexpr float upAngle = -pi / 2;  // nose straight up

constexpr float maxTick = 0.05f;
constexpr float turnRate = 2.9f;
constexpr float gravityAccel = 72.0f;
constexpr float reverseFactor = 0.3f;
constexpr float thrustBurn = 9.0f;
constexpr float reverseBurn = 2.7f;
constexpr float speedLimit = 430.0f;
constexpr float raceSpeedLimit = 600.0f;
constexpr float maxSubStep = 6.0f;
constexpr float shipRadius = 13.0f;
constexpr float contactDistance = 26.0f;
constexpr float separationDistance = 28.0f;
constexpr float wallBounce = 1.42f;  // 1 + restitution 0.42
constexpr float hardImpactSpeed = 190.0f;
constexpr float shipBounce = 1.35f;  // 1 + restitution 0.35
constexpr float dockRadius = 55.0f;
constexpr float dockMaxSpeed = 90.0f;
constexpr float serviceRadius = 65.0f;
constexpr float serviceMaxSpeed = 110.0f;
constexpr float noWeaponsRadius = 65.0f;
constexpr int maxHealth = 5;
constexpr float hazardCooldownTime = 0.75f;
constexpr float hitFlashTime = 0.22f;
constexpr float damageHoldTime = 1.0f;
constexpr float blastRingTime = 0.45f;
constexpr float raceFinishRadius = 45.0f;
constexpr float raceTimeLimit = 180.0f;

constexpr unsigned seatZeroColor = 0x34DDF6FFu;
constexpr unsigned otherSeatColor = 0xFF5CACFFu;
constexpr unsigned damageColor = 0x66CCFFFFu;
constexpr unsigned sparkColor = 0xFFB52EFFu;

inline unsigned seatColor(int seat) {
    return seat == 0 ? seatZeroColor : otherSeatColor;
}

inline Vec2 heading(float angle) {
    return {std::cos(angle), std::sin(angle)};
}

// The solid platform under a bay, where a docked ship rests.
inline Wall bayPlatform(Vec2 bay) {
    return {bay.x - 44, bay.y + 15, 88, 11};
}

// Distance from a point to the nearest point of a rectangle (0 inside).
inline float distanceToRect(Vec2 p, const Wall& r) {
    const float qx = std::clamp(p.x, r.x, r.x + r.w);
    const float qy = std::clamp(p.y, r.y, r.y + r.h);
    return length(Vec2{p.x - qx, p.y - qy});
}

// True when some active bay lies closer than `radius` to `p`.
inline bool bayWithin(const Game& game, Vec2 p, float radius) {
    for (int bay = 0; bay < game.seatCount(); ++bay)
        if (length(p - game.spawnPoints[bay]) < radius) return true;
    return false;
}

// Who is credited when a ship hurts itself on the world: the opponent in a duel, nobody in a
// battle world.
inline int hazardAttacker(const Game& game, int seat) {
    return game.battleWorld() ? -1 : 1 - seat;
}

// The acid surface of the basin arena, or none.
inline bool acidArena(const Game& game) {
    return game.acidArena();
}
inline float acidLine(const Game& game) {
    return game.acidLine();
}

// One point of damage with its flash and service flag. Returns the health before the hit.
inline int32_t takeHit(Ship& ship) {
    const int32_t old = ship.health;
    ship.health -= 1;
    ship.repairProgress = 0;
    ship.hitFlash = hitFlashTime;
    ship.damageTime = damageHoldTime;
    if (old <= 3) ship.needsService = true;
    return old;
}

// Leaves a short blast ring; the oldest ring gives way beyond the limit.
inline void addBlastRing(Game& game, Vec2 at) {
    if (game.mineBlasts.size() >= maxMineBlasts)
        game.mineBlasts.erase(game.mineBlasts.begin(), game.mineBlasts.end() - (maxMineBlasts - 1));
    game.mineBlasts.push_back({at, blastRingTime});
}

// Projectile units a seat has in flight; a burst shell counts as the eight rounds it becomes.
inline int ownedUnits(const Game& game, int seat) {
    int owned = 0;
    for (const Projectile& p : game.projectiles)
        if (p.active && p.owner == seat) owned += p.burstShell ? 8 : 1;
    return owned;
}

inline void removeSpent(std::vector<Projectile>& projectiles) {
    std::erase_if(projectiles, [](const Projectile& p) { return !p.active; });
}

constexpr int maxOwnedUnits = 64;

// Pieces of the tick that only the simulation itself calls.
void spawnExplosion(Game& game, Vec2 at, unsigned color, int count);
void updateParticles(Game& game, float dt);
void resolveBattleOutcome(Game& game);
void resolveShipWalls(Game& game, int seat, float h);
// One point of damage from a hazard or a weapon; the last point destroys unless `noKill`.
void damageShip(Game& game, int seat, int attacker, bool hazard, bool noKill);

// Single steps of a tick and of arena building, which tests drive one at a time.
void buildArena(Game& game);
void resetRound(Game& game);
// True while the seat stays docked this tick.
bool updateDock(Game& game, int seat, const InputState& input);
void destroyShip(Game& game, int seat, int killer, bool force);
void collideShips(Game& game, const std::array<Vec2, 8>& previousPositions);
void updatePowerups(Game& game, float dt);
void updateProjectiles(Game& game, float dt);
void serviceShip(Game& game, int seat, float dt);
void fireBullet(Game& game, int seat);
void dropMine(Game& game, int seat);
void releaseBurstShells(Game& game, int seat);

}  // namespace vs3
