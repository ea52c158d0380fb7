#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "game/arena_fixture.hpp"
#include "game/game.hpp"

namespace vs3 {
namespace {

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

bool finite(Vec2 v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

bool shipFinite(const Ship& s) {
    return finite(s.position) && finite(s.velocity) && std::isfinite(s.angle) &&
           std::isfinite(s.fuel) && finite(s.goal) && finite(s.waypoint) &&
           finite(s.dodgeVelocity) && finite(s.lastTargetPosition) &&
           std::isfinite(s.cruiseSpeed) && std::isfinite(s.aimBias) && std::isfinite(s.aimTime) &&
           std::isfinite(s.targetDistance);
}

void countStatistics(const Game& game, Tally& tally, int sign) {
    for (const Ship& ship : game.ships) {
        tally.kills += sign * ship.kills;
        tally.deaths += sign * ship.deaths;
        tally.shots += sign * ship.shotsFired;
    }
}

// Every seat flown by `cpuInput`, rounds and matches continued as a player would.
Tally selfPlay(ArenaId arena, bool battle, float minutes, unsigned seed) {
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

constexpr ArenaId allArenas[] = {ArenaId::SitimusNova,    ArenaId::TropulusRing,
                                 ArenaId::EkolosCavern,   ArenaId::MetarolaRun,
                                 ArenaId::LikvidiusBasin, ArenaId::RandomFrontier};

TEST(CpuSelfPlay, EightPilotsFightOnEveryArena) {
    int services = 0;
    for (const ArenaId arena : allArenas) {
        const Tally t = selfPlay(arena, true, 2, 5);
        const std::string name = arenaName(arena);
        EXPECT_TRUE(t.allFinite) << name;
        EXPECT_GE(t.kills, 4) << name;
        EXPECT_GE(t.roundsEnded, 1) << name;
        EXPECT_LT(t.longestStuck, 5) << name;
        services += t.services;
    }
    EXPECT_GT(services, 0);
}

TEST(CpuSelfPlay, DuelPilotsFightAndKeepFlying) {
    Tally all;
    for (const ArenaId arena : allArenas) {
        const Tally t = selfPlay(arena, false, 2, 5);
        const std::string name = arenaName(arena);
        EXPECT_TRUE(t.allFinite) << name;
        EXPECT_LT(t.longestStuck, 5) << name;
        all.kills += t.kills;
        all.roundsEnded += t.roundsEnded;
        all.matchesEnded += t.matchesEnded;
        all.services += t.services;
    }
    EXPECT_GE(all.kills, 10);
    EXPECT_GE(all.roundsEnded, 10);
    EXPECT_GE(all.matchesEnded, 1);
    EXPECT_GT(all.services, 0);
}

// The baseline table for tuning: run with --gtest_also_run_disabled_tests.
TEST(CpuSelfPlay, DISABLED_Report) {
    constexpr float minutes = 10;
    std::printf("%-6s %-16s %9s %7s %7s %8s %6s %8s %8s\n", "world", "arena", "kills/min", "rounds",
                "matches", "services", "shots", "stuck s", "idle s");
    for (const bool battle : {false, true}) {
        for (const ArenaId arena : allArenas) {
            const Tally t = selfPlay(arena, battle, minutes, 5);
            std::printf("%-6s %-16s %9.2f %7d %7d %8d %6d %8.1f %8.1f%s\n", battle ? "FFA" : "DUEL",
                        arenaName(arena).c_str(), t.kills / minutes, t.roundsEnded, t.matchesEnded,
                        t.services, t.shots, t.longestStuck, t.longestIdle,
                        t.allFinite ? "" : " NON-FINITE");
        }
    }
}

}  // namespace
}  // namespace vs3
