#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "game/game.hpp"

// CPU-only play for the self-play tests and the tuning report in bench/.
namespace vs3 {

// What a stretch of CPU-only play produced.
struct Tally {
    int kills = 0;
    int deaths = 0;
    int shots = 0;
    int roundsEnded = 0;
    int matchesEnded = 0;
    int services = 0;        // a pilot that needed service got it and flew on
    float longestStuck = 0;  // seconds a ship sat slow against terrain
    float longestIdle = 0;   // seconds of a round without a single shot or kill
    bool allFinite = true;
};

inline bool finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

inline bool shipFinite(const Ship& s) {
    return finite(s.position) && finite(s.velocity) && std::isfinite(s.angle) &&
           std::isfinite(s.fuel) && finite(s.goal) && finite(s.waypoint) &&
           finite(s.dodgeVelocity) && finite(s.lastTargetPosition) &&
           std::isfinite(s.cruiseSpeed) && std::isfinite(s.aimBias) && std::isfinite(s.aimTime) &&
           std::isfinite(s.targetDistance);
}

inline void countStatistics(const Game& game, Tally& tally, int sign) {
    for (const Ship& ship : game.ships) {
        tally.kills += sign * ship.kills;
        tally.deaths += sign * ship.deaths;
        tally.shots += sign * ship.shotsFired;
    }
}

// Every seat flown by `cpuInput`, rounds and matches continued as a player would.
inline Tally selfPlay(ArenaId arena, bool battle, float minutes, unsigned seed) {
    Game game(seed);
    game.setArena(arena);
    game.startMatch(battle ? MatchMode::HumanVsSevenCpu : MatchMode::HumanVsCpu, 60);
    const int seats = game.seatCount();
    Tally tally;
    std::array<float, 8> stuck{};
    float idle = 0;
    int activity = 0;
    const long ticks = std::lround(minutes * 60 * 120);
    for (long tick = 0; tick < ticks; ++tick) {
        std::array<InputState, 8> inputs{};
        for (int seat = 0; seat < (battle ? 1 : 2); ++seat)
            inputs[seat] = game.cpuInput(seat);  // step flies seats 1..7 of a battle itself
        const std::array<Ship, 8> before = game.ships;
        game.step(tickLength, inputs);

        int now = 0;
        for (int seat = 0; seat < seats; ++seat) {
            const Ship& ship = game.ships[seat];
            now += ship.shotsFired + ship.deaths;
            tally.allFinite = tally.allFinite && shipFinite(ship);
            if (ship.alive && before[seat].alive && before[seat].needsService && !ship.needsService)
                ++tally.services;
            const bool againstTerrain = ship.alive && length(ship.velocity) < 40 &&
                                        game.terrainIntersectsCircle(ship.position, 18);
            stuck[seat] = againstTerrain ? stuck[seat] + tickLength : 0;
            tally.longestStuck = std::max(tally.longestStuck, stuck[seat]);
        }
        idle = now == activity ? idle + tickLength : 0;
        activity = now;
        tally.longestIdle = std::max(tally.longestIdle, idle);

        if (game.phase == Playing || game.phaseTime < 1) continue;
        countStatistics(game, tally, 1);
        ++tally.roundsEnded;
        if (game.phase == RoundOver) {
            countStatistics(game, tally, -1);  // statistics run on through the match
            game.startNextRound();
        } else {
            ++tally.matchesEnded;
            game.resetMatch();
        }
        idle = 0;
        activity = 0;
    }
    countStatistics(game, tally, 1);
    return tally;
}

}  // namespace vs3
