// Replays: the recording's cost per tick, the size of a recorded five-minute eight-pilot battle,
// and how long a seek takes anywhere in a ten-minute one (with the keyframes' memory).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <random>

#include "game/replay_recorder.hpp"
#include "game/replay_run.hpp"

namespace vs3 {
namespace {

// How the eight seats are flown while recording.
enum class Pilots {
    ServerCpus,  // every seat a CPU pilot deciding ten times a second, as a ranked room flies them
    JitteryHumans  // every seat a human whose buttons change every few ticks
};

// A human's input: the CPU's intent with a restless thumb on top.
InputState jitter(InputState intent, std::mt19937& noise) {
    const uint32_t roll = noise();
    if (roll % 5 == 0) intent.turnLeft = !intent.turnLeft;
    if (roll % 7 == 0) intent.thrust = !intent.thrust;
    if (roll % 11 == 0) intent.fire = !intent.fire;
    return intent;
}

// An eight-seat free-for-all on RANDOM FRONTIER, recorded for `seconds`, rounds continued as the
// server continues them.
Replay recordBattle(int seconds, Pilots pilots, unsigned seed) {
    Game game(seed);
    game.configureBattle(BattleRules::FreeForAll);
    game.setArena(ArenaId::RandomFrontier);
    const ReplayEngines before = enginesOf(game);
    game.resetMatch();
    for (int seat = 0; seat < 8; ++seat)
        game.pilotNames[seat] = "PILOT" + std::to_string(seat + 1);
    ReplayRecorder recorder;
    recorder.begin(replayStartOf(game, before, ReplayOpening::NewMatch, {}, ""), 1767225600, "1");
    std::array<InputState, 8> intents{};
    std::mt19937 noise(seed);
    for (int tick = 0; tick < seconds * 120; ++tick) {
        std::array<InputState, 8> inputs{};
        uint8_t asked = 0;
        for (int seat = 0; seat < 8; ++seat) {
            if ((tick + seat * 2) % 12 == 0) {
                intents[seat] = game.cpuInput(seat);
                asked |= static_cast<uint8_t>(1u << seat);
            }
            inputs[seat] = pilots == Pilots::JitteryHumans && tick % 3 == 0
                               ? jitter(intents[seat], noise)
                               : intents[seat];
        }
        recorder.tick(game, inputs, asked);
        game.step(tickLength, inputs);
        if (game.phase != Playing && game.phaseTime > 3.0f) {
            if (game.phase == MatchOver) break;
            game.startNextRound();
            recorder.nextRound();
        }
    }
    return recorder.finish(game);
}

// The recorder's share of a tick: appending the eight inputs and looking at the names.
void BM_ReplayRecordTick(benchmark::State& state) {
    Game game(7);
    game.configureBattle(BattleRules::FreeForAll);
    for (int seat = 0; seat < 8; ++seat)
        game.pilotNames[seat] = "PILOT" + std::to_string(seat + 1);
    ReplayRecorder recorder;
    recorder.begin(replayStartOf(game, enginesOf(game), ReplayOpening::NewMatch, {}, ""), 0);
    std::array<InputState, 8> inputs{};
    uint32_t t = 0;
    for (auto _ : state) {
        for (int seat = 0; seat < 8; ++seat)
            inputs[seat] = unpackReplayInput(static_cast<uint8_t>((t >> seat) & 0x7F));
        recorder.tick(game, inputs, static_cast<uint8_t>(t));
        ++t;
        // A recording never runs longer than this; a fresh one keeps the measure steady.
        if (recorder.ticks() >= maxReplayTicks - 1) {
            state.PauseTiming();
            recorder.begin(replayStartOf(game, enginesOf(game), ReplayOpening::NewMatch, {}, ""),
                           0);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_ReplayRecordTick);

// The file of a five-minute eight-pilot battle, in bytes, and the time to write it.
void BM_ReplayBattleFile(benchmark::State& state) {
    const auto pilots = static_cast<Pilots>(state.range(0));
    const Replay replay = recordBattle(300, pilots, 11);
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> file = encodeReplay(replay);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
    state.counters["ticks"] = static_cast<double>(replay.ticks.size());
    state.counters["bytes_per_minute"] =
        static_cast<double>(bytes) * 7200.0 / static_cast<double>(replay.ticks.size());
}
BENCHMARK(BM_ReplayBattleFile)
    ->Arg(static_cast<int>(Pilots::ServerCpus))
    ->Arg(static_cast<int>(Pilots::JitteryHumans))
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// A seek anywhere in a ten-minute eight-pilot battle, once its keyframes are ready: restoring
// the keyframe before the target and stepping the rest of the way.
void BM_ReplaySeek(benchmark::State& state) {
    const auto replay = std::make_shared<const Replay>(recordBattle(600, Pilots::JitteryHumans, 5));
    ReplayIndex index;
    const std::atomic<bool> stop{false};
    const auto indexStart = std::chrono::steady_clock::now();
    indexReplay(replay, index, stop);
    const double indexSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - indexStart).count();
    ReplayRun run(replay);
    std::mt19937 pick(3);
    const auto length = static_cast<uint32_t>(replay->ticks.size());
    double longest = 0;
    for (auto _ : state) {
        const uint32_t target = pick() % (length + 1);
        const auto start = std::chrono::steady_clock::now();
        seekReplay(run, index, target);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        longest = std::max(longest, seconds);
        state.SetIterationTime(seconds);
    }
    state.counters["longest_ms"] = longest * 1000;
    state.counters["keyframes"] = static_cast<double>(index.size());
    state.counters["keyframe_MB"] = static_cast<double>(index.bytes()) / (1 << 20);
    state.counters["index_s"] = indexSeconds;
    state.counters["minutes"] = static_cast<double>(length) / 7200.0;
}
BENCHMARK(BM_ReplaySeek)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vs3
