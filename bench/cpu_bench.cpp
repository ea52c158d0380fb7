#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "game/game.hpp"

namespace vs3 {
namespace {

constexpr float tick = tickLength;

// One human who never touches the controls and seven CPU pilots; moving on to the next round
// or match is not timed.
void BM_SevenCpuTick(benchmark::State& state) {
    Game game(1234);
    game.setArena(static_cast<ArenaId>(state.range(0)));
    game.startMatch(MatchMode::HumanVsSevenCpu, 60);
    const std::array<InputState, 8> idle{};
    int64_t rounds = 0;
    for (auto _ : state) {
        game.step(tick, idle);
        if (game.phase != Playing) {
            state.PauseTiming();
            ++rounds;
            if (game.phase == RoundOver)
                game.startNextRound();
            else
                game.resetMatch();
            state.ResumeTiming();
        }
    }
    state.counters["rounds"] = static_cast<double>(rounds);
}

// The same match timed tick by tick: a tick with a decision costs more than one without, so
// the spread matters as much as the mean.
void BM_SevenCpuTickSpread(benchmark::State& state) {
    Game game(1234);
    game.setArena(static_cast<ArenaId>(state.range(0)));
    game.startMatch(MatchMode::HumanVsSevenCpu, 60);
    const std::array<InputState, 8> idle{};
    std::vector<double> micros;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        game.step(tick, idle);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count());
        micros.push_back(spent.count() * 1e6);
        if (game.phase == RoundOver) game.startNextRound();
        if (game.phase == MatchOver) game.resetMatch();
    }
    std::sort(micros.begin(), micros.end());
    const auto at = [&](double q) {
        return micros[std::min(micros.size() - 1, static_cast<size_t>(q * micros.size()))];
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

// A free cell centre of the navigation grid near `p`, so that the scene is the same whatever
// the terrain generator drew.
Vec2 openSpotNear(const Game& game, Vec2 p) {
    const int columns = game.navColumns();
    Vec2 best = p;
    float bestDistance = 1e30f;
    for (int cell = 0; cell < static_cast<int>(game.navBlocked.size()); ++cell) {
        if (game.navBlocked[cell]) continue;
        const Vec2 centre{static_cast<float>(40 * (cell % columns) + 20),
                          static_cast<float>(40 * (cell / columns) + 20)};
        const float distance = length(centre - p);
        if (distance < bestDistance) best = centre, bestDistance = distance;
    }
    return best;
}

// One full battle decision: a visible enemy far across the arena, fuel check and route (two
// breadth-first searches) and a round on its way in (four escape simulations).
void BM_CpuDecision(benchmark::State& state) {
    Game game(1234);
    game.setArena(static_cast<ArenaId>(state.range(0)));
    game.startMatch(MatchMode::HumanVsSevenCpu, 60);
    for (int seat = 2; seat < 8; ++seat)
        game.ships[seat].alive = false;
    Ship& me = game.ships[1];
    me.position = openSpotNear(game, {1400, 1400});
    me.velocity = {60, -20};
    me.patrolPad = 5;
    Ship& enemy = game.ships[0];
    enemy.position = openSpotNear(game, {3800, 1500});
    Projectile shot;
    shot.position = me.position + Vec2{160, 0};
    shot.velocity = {-510, 0};
    shot.life = 1.8f;
    shot.radius = 4;
    shot.owner = 0;
    shot.active = true;
    game.projectiles.push_back(shot);
    const Ship start = me;

    int64_t dodges = 0;
    for (auto _ : state) {
        me = start;
        benchmark::DoNotOptimize(game.cpuInput(1));
        dodges += me.dodgeTime > 0;
    }
    state.counters["dodging"] =
        benchmark::Counter(static_cast<double>(dodges), benchmark::Counter::kAvgIterations);
    state.counters["pathFound"] = me.pathFound;
}

BENCHMARK(BM_SevenCpuTick)
    ->Arg(static_cast<int>(ArenaId::RandomFrontier))
    ->Arg(static_cast<int>(ArenaId::EkolosCavern))
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SevenCpuTickSpread)
    ->Arg(static_cast<int>(ArenaId::RandomFrontier))
    ->Arg(static_cast<int>(ArenaId::EkolosCavern))
    ->UseManualTime()
    ->Iterations(120 * 300)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CpuDecision)
    ->Arg(static_cast<int>(ArenaId::RandomFrontier))
    ->Arg(static_cast<int>(ArenaId::EkolosCavern))
    ->Repetitions(10)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vs3
