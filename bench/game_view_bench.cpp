// Cost of the in-game view on SDL's software renderer at 1280 x 720: whole frames of an
// eight-ship battle with and without the pre-rendered terrain tiles, the direct textured terrain
// path, and the one-off scans and builds behind the caches.

#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cmath>
#include <memory>
#include <random>

#include "game/game.hpp"
#include "render/graphics.hpp"
#include "render/screens.hpp"

namespace vs3 {
namespace {

// A battle world with a few hundred scattered blocks, landing platforms and a busy fight.
Game battleWorld() {
    Game game(42);
    game.configureBattle(BattleRules::FreeForAll);
    game.mode = MatchMode::HumanVsSevenCpu;
    game.arena = ArenaId::EkolosCavern;
    game.walls.clear();
    addBorders(game.walls, game.worldWidth(), game.worldHeight());
    std::mt19937 random(7);
    auto uniform = [&](float low, float high) {
        return low + (high - low) * static_cast<float>(random() % 10000) / 10000.0f;
    };
    for (int i = 0; i < 320; ++i)
        game.walls.push_back({std::floor(uniform(60, 4900)), std::floor(uniform(260, 2700)),
                              std::floor(uniform(40, 260)), std::floor(uniform(30, 180))});
    for (int seat = 0; seat < maxSeats; ++seat) {
        const Vec2 bay{500.0f + 1300.0f * static_cast<float>(seat % 4),
                       seat < 4 ? 180.0f : 2600.0f};
        game.spawnPoints[seat] = bay;
        game.walls.push_back({bay.x - 70, bay.y + 26, 140, 40});
    }
    game.rasterizeTerrain();
    for (int seat = 0; seat < maxSeats; ++seat) {
        Ship& ship = game.ships[seat];
        ship.alive = true;
        ship.position = {1800.0f + 90.0f * static_cast<float>(seat),
                         1400.0f + 40.0f * static_cast<float>(seat % 3)};
        ship.angle = 0.8f * static_cast<float>(seat);
        ship.thrusting = seat % 2 == 0;
        ship.shieldTime = seat == 3 ? 0.5f : 0;
        ship.health = 5 - seat % 4;
        ship.tripleTime = seat == 5 ? 3 : 0;
        ship.burstShells = seat == 6 ? 3 : 0;
        game.pilotNames[seat] = seat == 0 ? "PILOT" : cpuName(seat);
    }
    for (int i = 0; i < 40; ++i) {
        const Vec2 at{1700 + uniform(0, 900), 1200 + uniform(0, 500)};
        game.projectiles.push_back(
            {at, {uniform(-400, 400), uniform(-400, 400)}, 1, 3, i % 8, i % 10 == 0, true, false});
    }
    for (int i = 0; i < 200; ++i)
        game.particles.push_back(
            {{1700 + uniform(0, 900), 1200 + uniform(0, 500)}, {}, uniform(0, 0.6f), 0xFF8C32FF});
    game.powerups.push_back({{2000, 1300}, Shield});
    game.powerups.push_back({{2300, 1500}, Burst});
    game.mineBlasts.push_back({{2200, 1450}, 0.3f});
    game.phaseTime = 3;
    return game;
}

// A software renderer on a 1280 x 720 memory surface laid out like a desktop window's.
struct Canvas {
    Canvas() {
        surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_RGB888);
        renderer = SDL_CreateSoftwareRenderer(surface);
        SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    }
    ~Canvas() {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
    }
    SDL_Surface* surface = nullptr;
    SDL_Renderer* renderer = nullptr;
};

// Whole frames while the followed ship sweeps across the fight, so the view scrolls.
void frames(benchmark::State& state, const Graphics* graphics, Canvas& canvas, Game& game) {
    Camera camera;
    int frame = 0;
    for (auto _ : state) {
        game.ships[0].position.x = 1800 + 300 * std::sin(0.05f * static_cast<float>(frame++));
        renderGame(canvas.renderer, game, 1280, 720, MatchMode::HumanVsSevenCpu, graphics, "", 0,
                   &camera, 1.0f / 60, 1280, true);
        SDL_RenderFlush(canvas.renderer);
    }
}

void BM_BattleFrameWithoutAssets(benchmark::State& state) {
    Canvas canvas;
    Game game = battleWorld();
    frames(state, nullptr, canvas, game);
}
BENCHMARK(BM_BattleFrameWithoutAssets)->Unit(benchmark::kMillisecond);

void BM_BattleFrameWithTiles(benchmark::State& state) {
    Canvas canvas;
    Game game = battleWorld();
    const Graphics graphics(canvas.renderer);
    // Build the tiles before timing: that happens once per arena.
    graphics.buildTerrainTiles(game, Graphics::allTiles);
    frames(state, &graphics, canvas, game);
}
BENCHMARK(BM_BattleFrameWithTiles)->Unit(benchmark::kMillisecond);

// The view sweeps back and forth over the fight, as in frames().
Vec2 sweptOrigin(int frame) {
    return {1200 + 300 * std::sin(0.05f * static_cast<float>(frame)), 1050};
}

void BM_BattleTerrainDirectTextured(benchmark::State& state) {
    Canvas canvas;
    const Game game = battleWorld();
    const Graphics graphics(canvas.renderer);
    int frame = 0;
    for (auto _ : state) {
        cameraOffset = sweptOrigin(frame++);
        drawTerrain(canvas.renderer, game, graphics.terrainTexture);
        SDL_RenderFlush(canvas.renderer);
    }
    cameraOffset = {};
}
BENCHMARK(BM_BattleTerrainDirectTextured)->Unit(benchmark::kMillisecond);

void BM_BattleTilesOnly(benchmark::State& state) {
    Canvas canvas;
    const Game game = battleWorld();
    const Graphics graphics(canvas.renderer);
    graphics.buildTerrainTiles(game, Graphics::allTiles);
    int frame = 0;
    for (auto _ : state) {
        graphics.drawWindowsTerrainCache(game, sweptOrigin(frame++), 1280);
        SDL_RenderFlush(canvas.renderer);
    }
}
BENCHMARK(BM_BattleTilesOnly)->Unit(benchmark::kMillisecond);

void BM_BattleBackdropOnly(benchmark::State& state) {
    Canvas canvas;
    const Game game = battleWorld();
    const Graphics graphics(canvas.renderer);
    int frame = 0;
    for (auto _ : state) {
        cameraOffset = sweptOrigin(frame++);
        drawBackdrop(canvas.renderer, game, &graphics, cameraOffset);
        SDL_RenderFlush(canvas.renderer);
    }
    cameraOffset = {};
}
BENCHMARK(BM_BattleBackdropOnly)->Unit(benchmark::kMillisecond);

void BM_BattleEdgeRebuild(benchmark::State& state) {
    const Game game = battleWorld();
    for (auto _ : state)
        benchmark::DoNotOptimize(terrainEdges(game));
}
BENCHMARK(BM_BattleEdgeRebuild)->Unit(benchmark::kMillisecond);

void BM_BattleTileBuild(benchmark::State& state) {
    Canvas canvas;
    Game game = battleWorld();
    const Graphics graphics(canvas.renderer);
    for (auto _ : state) {
        game.terrainRevision = nextTerrainRevision();  // a new key each time
        graphics.buildTerrainTiles(game, Graphics::allTiles);
    }
}
BENCHMARK(BM_BattleTileBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

// What one frame pays while a new world's tiles are painted: one tile, or the finished set.
void BM_BattleTileFrame(benchmark::State& state) {
    Canvas canvas;
    Game game = battleWorld();
    const Graphics graphics(canvas.renderer);
    int frame = 0;
    for (auto _ : state) {
        if (frame++ % 16 == 0) game.terrainRevision = nextTerrainRevision();
        graphics.drawWindowsTerrainCache(game, {}, 1280);
        SDL_RenderFlush(canvas.renderer);
    }
}
BENCHMARK(BM_BattleTileFrame)->Unit(benchmark::kMillisecond)->Iterations(32);

}  // namespace
}  // namespace vs3
