#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>

#include "game/game.hpp"

namespace vs3 {
namespace {

constexpr float tick = tickLength;

// Everybody thrusts most of the time, turns back and forth and keeps the trigger down, so the
// sky fills with rounds, mines and wrecks.
InputState busyPilot(int t, int seat) {
    const int phase = (t / 45 + seat) % 6;
    InputState input;
    input.thrust = phase != 5;
    input.turnLeft = phase == 1 || phase == 2;
    input.turnRight = phase == 4;
    input.fire = true;
    input.mine = (t / 90 + seat) % 7 == 0;
    return input;
}

// Steps a match tick by tick; moving on to the next round or match is not timed.
void stepMatch(benchmark::State& state, Game game) {
    int t = 0;
    std::array<InputState, 8> inputs{};
    int64_t projectiles = 0;
    for (auto _ : state) {
        for (int seat = 0; seat < 8; ++seat)
            inputs[seat] = busyPilot(t, seat);
        game.step(tick, inputs);
        projectiles += static_cast<int64_t>(game.projectiles.size());
        ++t;
        if (game.phase != Playing) {
            state.PauseTiming();
            if (game.phase == RoundOver)
                game.startNextRound();
            else
                game.resetMatch();
            state.ResumeTiming();
        }
    }
    state.counters["projectiles"] =
        benchmark::Counter(static_cast<double>(projectiles), benchmark::Counter::kAvgIterations);
}

Game duel(ArenaId arena) {
    Game game(1234);
    game.setArena(arena);
    game.startMatch(MatchMode::HumanVsHuman, 60);
    return game;
}

// Eight seats, all driven by the inputs (no CPU pilots).
Game freeForAll(ArenaId arena) {
    Game game(1234);
    game.setArena(arena);
    game.startMatch(MatchMode::HumanVsHuman, 60);
    game.configureBattle(BattleRules::FreeForAll);
    return game;
}

void BM_StepDuel(benchmark::State& state) {
    stepMatch(state, duel(static_cast<ArenaId>(state.range(0))));
}

void BM_StepFreeForAll(benchmark::State& state) {
    stepMatch(state, freeForAll(static_cast<ArenaId>(state.range(0))));
}

BENCHMARK(BM_StepDuel)
    ->Arg(static_cast<int>(ArenaId::SitimusNova))
    ->Arg(static_cast<int>(ArenaId::RandomFrontier))
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StepFreeForAll)
    ->Arg(static_cast<int>(ArenaId::SitimusNova))
    ->Arg(static_cast<int>(ArenaId::EkolosCavern))
    ->Arg(static_cast<int>(ArenaId::RandomFrontier))
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vs3
