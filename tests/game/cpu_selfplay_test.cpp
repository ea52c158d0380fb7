/*
 * Runs selfPlay on all six arenas, once in the eight-pilot mode and once in the duel mode, and
 * checks the returned Tally for finite state, kills, ended rounds, longestStuck below 5, and some
 * services.
 */
#include <gtest/gtest.h>

#include <string>

#include "game/self_play.hpp"

namespace vs3 {
namespace {

constexpr ArenaId allArenas[] = {ArenaId::SitimusNova,    ArenaId::TropulusRing,
                                 ArenaId::EkolosCavern,   ArenaId::MetarolaRun,
                                 ArenaId::LikvidiusBasin, ArenaId::RandomFrontier};

TEST(CpuSelfPlay, EightPilotsFightOnEveryArena) {
    int services = 0;
    // Kills, ended rounds and stuck time are required on each arena, while services need only
    // occur on at least one.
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
    // Counts are summed over the six arenas, so the duel minimums apply to the total, not to each
    // arena.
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

}  // namespace
}  // namespace vs3
