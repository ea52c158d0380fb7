// Arena rebuild costs: a new round of "RANDOM FRONTIER" and every match reset pay for
// buildArena (generation, rasterizing, compaction, navigation grid).
#include <benchmark/benchmark.h>

#include <array>
#include <istream>
#include <sstream>
#include <streambuf>
#include <string>

#include "game/game.hpp"
#include "game/simulation.hpp"

namespace {

using vs3::ArenaId;
using vs3::BattleRules;
using vs3::Game;

Game makeGame(bool battle, int arena) {
    Game game(7);
    if (battle) game.configureBattle(BattleRules::FreeForAll);
    game.setArena(static_cast<ArenaId>(arena));
    return game;
}

// Whole rebuild; the random arena draws new terrain on every iteration.
void buildArena(benchmark::State& state) {
    Game game = makeGame(state.range(0) != 0, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        buildArena(game);
        benchmark::DoNotOptimize(game.terrain.data());
    }
    state.counters["walls"] = static_cast<double>(game.walls.size());
    state.SetLabel(vs3::arenaName(game.arena));
}

// Rasterizing the already compacted walls again: grid fill, compaction and navigation only.
void rasterizeCompacted(benchmark::State& state) {
    Game game = makeGame(state.range(0) != 0, static_cast<int>(state.range(1)));
    for (auto _ : state) {
        game.rasterizeTerrain();
        benchmark::DoNotOptimize(game.terrain.data());
    }
    state.SetLabel(vs3::arenaName(game.arena));
}

void arenaArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"battle", "arena"});
    for (int battle = 0; battle < 2; ++battle)
        for (int arena = 0; arena < vs3::arenaCount; ++arena)
            b->Args({battle, arena});
    b->Unit(benchmark::kMillisecond);
}

BENCHMARK(buildArena)->Apply(arenaArguments);
BENCHMARK(rasterizeCompacted)->Apply(arenaArguments);

// A ship-sized probe against the terrain near the walls of a battle arena.
void terrainIntersectsCircle(benchmark::State& state) {
    const Game game = makeGame(true, static_cast<int>(ArenaId::EkolosCavern));
    const float radius = static_cast<float>(state.range(0));
    float x = 100;
    for (auto _ : state) {
        benchmark::DoNotOptimize(game.terrainIntersectsCircle({x, 300}, radius));
        x = x > 5000 ? 100 : x + 7;
    }
}
BENCHMARK(terrainIntersectsCircle)->Arg(4)->Arg(17)->Arg(60);

// The largest file the format allows, and a long line of junk that must be refused at once.
std::string largestCustomArena() {
    std::ostringstream text;
    text << "VS3_MAP 2 2560 1440 2 200 200 2360 1240 12000\n";
    for (int i = 0; i < 12000; ++i)
        text << 400 + (i % 120) * 14 << ' ' << 400 + (i / 120) * 6 << " 10 4\n";
    return text.str();
}

void readCustomArena(benchmark::State& state) {
    const std::string text = largestCustomArena();
    for (auto _ : state) {
        std::istringstream in(text);
        vs3::CustomArena arena;
        benchmark::DoNotOptimize(vs3::readCustomArena(in, arena));
    }
}
BENCHMARK(readCustomArena)->Unit(benchmark::kMillisecond);

// An endless stream of junk: a reader that kept reading would never return.
class EndlessJunk : public std::streambuf {
  public:
    EndlessJunk() { reset(); }
    void reset() { setg(block_.data(), block_.data(), block_.data() + block_.size()); }

  protected:
    int_type underflow() override {
        reset();
        return traits_type::to_int_type(block_[0]);
    }

  private:
    std::array<char, 4096> block_ = [] {
        std::array<char, 4096> block;
        block.fill('x');
        return block;
    }();
};

void refuseJunk(benchmark::State& state) {
    EndlessJunk junk;
    for (auto _ : state) {
        junk.reset();
        std::istream in(&junk);
        vs3::CustomArena arena;
        benchmark::DoNotOptimize(vs3::readCustomArena(in, arena));
    }
}
BENCHMARK(refuseJunk);

}  // namespace
