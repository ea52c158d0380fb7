#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

#include "game/game.hpp"
#include "game_hash.hpp"
#include "scripted_input.hpp"

namespace vs3 {
namespace {

struct Replay {
    const char* name;
    std::function<void(Game&)> setUp;
    int humans;     // seats flown by the script; the second seat of HUMAN VS CPU asks cpuInput
    bool cpuSeat1;  // seats beyond the humans of a battle are flown by the step itself
    int ticks;
    uint64_t hash;
};

// Plays the script, moving on to the next round or match as a player would.
uint64_t play(const Replay& replay) {
    Game game(0x5EEDu);
    replay.setUp(game);
    for (int tick = 0; tick < replay.ticks; ++tick) {
        std::array<InputState, 8> inputs{};
        for (int seat = 0; seat < replay.humans; ++seat)
            inputs[seat] = scriptedInput(tick, seat);
        if (replay.cpuSeat1) inputs[1] = game.cpuInput(1);
        game.step(tickLength, inputs);
        if (game.phase == Playing || game.phaseTime < 1) continue;
        if (game.phase == RoundOver || game.mode == MatchMode::SpeedRace)
            game.startNextRound();
        else
            game.resetMatch();
    }
    return gameHash(game);
}

// Seeds, inputs and the whole state after them, checked in: a build, compiler or refactor that
// changes the simulation changes a hash. When a change to the rules is meant, update the table
// from the values the failures print.
TEST(GoldenReplay, EveryModeEndsInTheRecordedState) {
    const Replay replays[] = {
        {"HUMAN VS HUMAN on RANDOM FRONTIER",
         [](Game& g) {
             g.setArena(ArenaId::RandomFrontier);
             g.startMatch(MatchMode::HumanVsHuman, 60);
         },
         2, false, 2400, 0x53ef34326bc8e8a9ull},
        {"HUMAN VS CPU in LIKVIDIUS BASIN",
         [](Game& g) {
             g.setArena(ArenaId::LikvidiusBasin);
             g.startMatch(MatchMode::HumanVsCpu, 60);
         },
         1, true, 2400, 0x363bf06cfce64baaull},
        {"SPEEDRACE on METAROLA RUN",
         [](Game& g) {
             g.setArena(ArenaId::MetarolaRun);
             g.startMatch(MatchMode::SpeedRace, 40);
         },
         1, false, 2400, 0x9a477c13ebe39ba2ull},
        {"1 HUMAN VS 7 CPU in EKOLOS CAVERN",
         [](Game& g) {
             g.setArena(ArenaId::EkolosCavern);
             g.startMatch(MatchMode::HumanVsSevenCpu, 60);
         },
         1, false, 1800, 0x86e2496510b34d7aull},
        {"teams on SITIMUS NOVA",
         [](Game& g) {
             g.setArena(ArenaId::SitimusNova);
             g.configureBattle(BattleRules::Teams);
         },
         8, false, 1200, 0xe450c96917a5bdcaull},
    };
    for (const Replay& replay : replays) {
        const uint64_t hash = play(replay);
        EXPECT_EQ(hash, replay.hash) << replay.name << ": 0x" << std::hex << hash;
    }
}

TEST(GoldenReplay, TheHashSeesOneChangedField) {
    Game a(1);
    Game b(a);
    EXPECT_EQ(gameHash(a), gameHash(b));
    b.ships[7].prevTurnRight = !b.ships[7].prevTurnRight;
    EXPECT_NE(gameHash(a), gameHash(b));
    b = a;
    b.pickupRng.discard(1);
    EXPECT_NE(gameHash(a), gameHash(b));
    b = a;
    b.terrainRevision += 1;
    EXPECT_EQ(gameHash(a), gameHash(b)) << "rebuild numbering is not part of the state";
}

}  // namespace
}  // namespace vs3
