// The CPU pilots' tuning table: ten minutes of CPU-only play on every arena, in a duel and in
// the eight-seat world. One iteration each; the counters are the table's columns.
#include <benchmark/benchmark.h>

#include "../tests/game/self_play.hpp"

namespace vs3 {
namespace {

constexpr float minutes = 10;

void selfPlayReport(benchmark::State& state) {
    const bool battle = state.range(0) != 0;
    const auto arena = static_cast<ArenaId>(state.range(1));
    Tally t;
    for (auto _ : state)
        t = selfPlay(arena, battle, minutes, 5);
    state.counters["kills/min"] = t.kills / minutes;
    state.counters["rounds"] = t.roundsEnded;
    state.counters["matches"] = t.matchesEnded;
    state.counters["services"] = t.services;
    state.counters["shots"] = t.shots;
    state.counters["stuck s"] = t.longestStuck;
    state.counters["idle s"] = t.longestIdle;
    state.SetLabel(std::string(battle ? "FFA " : "DUEL ") + arenaName(arena) +
                   (t.allFinite ? "" : " NON-FINITE"));
}

BENCHMARK(selfPlayReport)
    ->ArgsProduct({{0, 1}, {0, 1, 2, 3, 4, 5}})
    ->ArgNames({"battle", "arena"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace vs3
