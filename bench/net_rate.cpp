#include <benchmark/benchmark.h>

#include "net/rate.hpp"

using namespace vs3::net;

// The datagram gate of the match server with a full table of 1024 sources taking turns.
static void GateAllowUnder1024Sources(benchmark::State& state) {
    Gate gate;
    double now = 100.0;
    uint32_t source = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(gate.allow(0x0A000000u + source, now, 1000, 1200, 3000, 3600));
        source = (source + 1) % Gate::maxSources;
        now += 1e-6;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["sources"] = static_cast<double>(gate.sources.size());
}
BENCHMARK(GateAllowUnder1024Sources);

// Spoofed addresses against a full table: each new source is refused without a sweep.
static void GateRefusesNewSourcesWhenFull(benchmark::State& state) {
    Gate gate;
    for (uint32_t s = 0; s < Gate::maxSources; ++s)
        gate.allow(s, 100.0, 1000, 1200, 3000, 3600);
    gate.lastSweep = 100.0;
    uint32_t spoofed = 1u << 20;
    for (auto _ : state)
        benchmark::DoNotOptimize(gate.allow(spoofed++, 100.5, 1000, 1200, 3000, 3600));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(GateRefusesNewSourcesWhenFull);
