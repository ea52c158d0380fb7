/*
 * Copies the replicated match fields between a Game and a net::State, advances a client's game by
 * one predicted tick, and installs a received arena. capture also records the rules, which apply
 * never writes back. predict moves only one seat's ship and the projectiles. installMap stores the
 * walls before it rebuilds the terrain grid from them.
 */
#include "net/network_access.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vs3 {

namespace {

constexpr float predictStep = tickLength;
// Per-tick forms of the projectile gravity and of the mine drag, from the values the tick uses.
constexpr float roundFall = roundGravity * predictStep;
constexpr float mineFall = mineGravity * predictStep;
// std::pow is not constexpr, so this is computed at static initialization. The per-second drag is
// raised to the tick length: with a 1/120 s tick, a factor d per second becomes d^(1/120) per
// tick.
const float mineDragPerTick = std::pow(mineDrag, predictStep);

}  // namespace

net::State NetworkAccess::capture(const Game& game) {
    net::State state;
    state.waitingSeats = static_cast<uint8_t>(game.waitingSeats);
    state.battleRules = static_cast<int32_t>(game.battleRules);
    state.pilotNames = game.pilotNames;
    state.ships = game.ships;
    state.projectiles = game.projectiles;
    state.powerups = game.powerups;
    state.mineBlasts = game.mineBlasts;
    state.phase = game.phase;
    state.phaseTime = game.phaseTime;
    state.roundWinner = game.roundWinner;
    return state;
}

void NetworkAccess::apply(Game& game, const net::State& state) {
    game.pilotNames = state.pilotNames;
    game.waitingSeats = state.waitingSeats;
    game.ships = state.ships;
    game.projectiles = state.projectiles;
    game.powerups = state.powerups;
    game.mineBlasts = state.mineBlasts;
    game.phase = state.phase;
    game.phaseTime = state.phaseTime;
    game.roundWinner = state.roundWinner;
    // Local effects would replay explosions the snapshot already shows as over.
    game.particles.clear();
}

void NetworkAccess::predict(Game& game, int seat, const InputState& input) {
    // Outside Playing, the game stays exactly as the last snapshot left it.
    if (game.phase != Playing) return;
    if (game.activeSeat(seat)) game.updateShip(seat, predictStep, input);
    for (Projectile& p : game.projectiles) {
        p.life -= predictStep;
        p.velocity.y += p.mine ? mineFall : roundFall;
        if (p.mine) p.velocity = p.velocity * mineDragPerTick;
        p.position += p.velocity * predictStep;
        if (game.terrainIntersectsCircle(p.position, p.radius)) p.active = false;
    }
    // Expired and terrain-struck projectiles are removed after the loop, never while it is still
    // iterating.
    std::erase_if(game.projectiles, [](const Projectile& p) { return !p.active || p.life <= 0; });
}

void NetworkAccess::installMap(Game& game, BattleRules rules, ArenaId arena,
                               std::vector<Wall>&& walls, const std::array<Vec2, 8>& spawnPoints) {
    game.battleRules = rules;
    game.arena = arena;
    game.walls = std::move(walls);
    game.spawnPoints = spawnPoints;
    game.rasterizeTerrain();
}

}  // namespace vs3
