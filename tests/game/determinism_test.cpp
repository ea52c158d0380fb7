/*
 * Runs each of three set-ups twice from the same seed and scripted inputs, and checks that both
 * games end in equal state after enough shots and deaths. play feeds scriptedInput to all eight
 * seats at 120 ticks per second. It advances finished rounds and matches the way a player would,
 * and sums the ships' shot and death counts into an Activity.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "game/arena_fixture.hpp"
#include "game/game.hpp"
#include "scripted_input.hpp"

namespace vs3 {
namespace {

struct Activity {
    int shots = 0;
    int deaths = 0;
};

void count(const Game& game, Activity& activity) {
    for (const Ship& ship : game.ships) {
        activity.shots += ship.shotsFired;
        activity.deaths += ship.deaths;
    }
}

// Plays `seconds` of scripted match, moving on to the next round or match as a player would.
Activity play(Game& game, int seconds) {
    Activity activity;
    for (int tick = 0; tick < seconds * 120; ++tick) {
        std::array<InputState, 8> inputs{};
        for (int seat = 0; seat < 8; ++seat)
            inputs[seat] = scriptedInput(tick, seat);
        game.step(tickLength, inputs);
        // Waits until the game has left Playing and phaseTime has reached 1, so each end state is
        // stepped for one second before it is advanced.
        if (game.phase == Playing || game.phaseTime < 1) continue;
        if (game.phase == RoundOver) {
            game.startNextRound();
        } else {
            // The finished match is counted here, before resetMatch. The match still running when
            // the loop ends is counted after it.
            count(game, activity);
            game.resetMatch();
        }
    }
    count(game, activity);
    return activity;
}

TEST(Determinism, SameSeedAndInputsGiveTheSameMatch) {
    struct Case {
        const char* name;
        std::function<void(Game&)> setUp;
        int seconds;
    };
    const Case cases[] = {
        {"duel on random terrain",
         [](Game& g) {
             g.setArena(ArenaId::RandomFrontier);
             g.startMatch(MatchMode::HumanVsHuman, 60);
         },
         150},
        {"eight-ship free-for-all",
         [](Game& g) {
             g.setArena(ArenaId::EkolosCavern);
             g.configureBattle(BattleRules::FreeForAll);
         },
         120},
        {"teams in the basin",
         [](Game& g) {
             g.setArena(ArenaId::LikvidiusBasin);
             g.configureBattle(BattleRules::Teams);
         },
         60},
    };
    for (const Case& c : cases) {
        Game a(0xBEEF);
        Game b(0xBEEF);
        c.setUp(a);
        c.setUp(b);
        const Activity activity = play(a, c.seconds);
        play(b, c.seconds);
        // Two games always get different terrain revisions, so the value is copied across before
        // comparing.
        b.terrainRevision = a.terrainRevision;
        EXPECT_TRUE(a == b) << c.name;
        EXPECT_GT(activity.shots, 100) << c.name;
        EXPECT_GT(activity.deaths, 3) << c.name;
    }
}

}  // namespace
}  // namespace vs3
