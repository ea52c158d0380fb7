/*
 * Measures snapshot replication. Two fixed States are built: a two-pilot duel, and a largest case
 * with eight 24-character names, 512 projectiles, 32 pickups and 16 blast rings. Each is encoded
 * and decoded. Further runs time a server capturing one game and encoding it once per client,
 * sending and applying a random-frontier map, and a client applying a snapshot and then predicting
 * 240 ticks of its own ship.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "net/replication.hpp"

using namespace vs3;
using namespace vs3::net;

namespace {

Ship flyingShip(int seat) {
    const float k = static_cast<float>(seat);
    Ship s;
    // Values grow with the seat so no two ships match; seat 2, for example, sits at (1300, 700)
    // with velocity (80, -25).
    s.position = {300 + 500 * k, 400 + 150 * k};
    s.velocity = {120 - 20 * k, -35 + 5 * k};
    s.angle = -1.2f + 0.3f * k;
    s.fuel = 140 - 3 * k;
    s.ammo = 20 + seat;
    s.score = 300 * seat;
    s.fireCooldown = 0.05f;
    s.tripleTime = 2.5f;
    s.thrusting = seat % 2 == 0;
    s.alive = true;
    s.fireHeld = true;
    s.deadTime = 2;
    return s;
}

Projectile shot(int i, int seats) {
    const float k = static_cast<float>(i);
    Projectile p;
    // Every ninth shot (i = 0, 9, 18, …) is a mine of radius 9, and owners cycle through the
    // seats; life falls 0.003 per index, so shot 511 has about 0.467 left, and y repeats every 100
    // shots.
    p.position = {200 + 9.5f * k, 300 + 4.25f * static_cast<float>(i % 100)};
    p.velocity = {510 - k, -60 + 0.5f * k};
    p.life = 2 - 0.003f * k;
    p.radius = i % 9 == 0 ? 9.0f : 4.0f;
    p.owner = i % seats;
    p.mine = i % 9 == 0;
    p.active = true;
    return p;
}

// Two pilots mid-fight: a few rounds and a mine in the air, one pickup, one blast ring.
State duelState() {
    State s;
    s.revision = 3;
    s.tick = 36'000;
    s.ackedInput = 35'990;
    s.serverPhase = 2;
    s.activeSeats = 0x03;
    s.pilotNames[0] = "Ace_Pilot";
    s.pilotNames[1] = "Night-Owl";
    for (int seat = 0; seat < 2; ++seat)
        s.ships[seat] = flyingShip(seat);
    for (int i = 0; i < 8; ++i)
        s.projectiles.push_back(shot(i, 2));
    s.powerups = {{{900, 400}, Triple}};
    s.mineBlasts = {{{1200, 800}, 0.3f}};
    s.phaseTime = 95.5f;
    return s;
}

// The largest snapshot: eight named pilots, 512 projectiles, 32 pickups, 16 blast rings.
State fullState() {
    State s;
    s.revision = 3;
    s.tick = 36'000;
    s.serverPhase = 2;
    s.activeSeats = 0xFF;
    s.battleRules = static_cast<int32_t>(BattleRules::FreeForAll);
    for (int seat = 0; seat < 8; ++seat) {
        // Names of 24 repeated letters ('A' for seat 0, 'B' for seat 1 and so on) make the name
        // fields as large as this snapshot is meant to be.
        s.pilotNames[seat] = std::string(24, static_cast<char>('A' + seat));
        s.ships[seat] = flyingShip(seat);
    }
    for (int i = 0; i < 512; ++i)
        s.projectiles.push_back(shot(i, 8));
    for (int i = 0; i < 32; ++i)
        s.powerups.push_back({{100.0f + 150.0f * static_cast<float>(i), 500}, i % 3});
    for (int i = 0; i < 16; ++i)
        s.mineBlasts.push_back({{200.0f * static_cast<float>(i), 1000}, 0.4f});
    return s;
}

void runEncode(benchmark::State& state, const State& snapshot) {
    // The size of the last encoding feeds both the byte rate and the bytes counter.
    size_t size = 0;
    for (auto _ : state) {
        bytes payload = encode(snapshot);
        size = payload.size();
        benchmark::DoNotOptimize(payload.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
    state.counters["bytes"] = static_cast<double>(size);
}

void runDecode(benchmark::State& state, const State& snapshot) {
    // Encoding happens once outside the loop, so only decode is timed, and decode reuses the same
    // out State on every round.
    const bytes payload = encode(snapshot);
    State out;
    for (auto _ : state) {
        bool ok = decode(payload, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.projectiles.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(payload.size()));
}

void EncodeDuelSnapshot(benchmark::State& state) {
    runEncode(state, duelState());
}
void DecodeDuelSnapshot(benchmark::State& state) {
    runDecode(state, duelState());
}
void EncodeFullSnapshot(benchmark::State& state) {
    runEncode(state, fullState());
}
void DecodeFullSnapshot(benchmark::State& state) {
    runDecode(state, fullState());
}
BENCHMARK(EncodeDuelSnapshot);
BENCHMARK(DecodeDuelSnapshot);
BENCHMARK(EncodeFullSnapshot);
BENCHMARK(DecodeFullSnapshot);

// The server captures and encodes for every client 30 times a second.
void CaptureAndEncodeEightClients(benchmark::State& state) {
    Game game(7);
    game.configureBattle(BattleRules::FreeForAll);
    State full = fullState();
    // Applying the full state makes the capture carry the large snapshot's contents.
    apply(game, full);
    for (auto _ : state) {
        State snapshot = capture(game);
        snapshot.activeSeats = 0xFF;
        for (uint32_t client = 0; client < 8; ++client) {
            // Only ackedInput changes between the eight encodes, so each round costs one capture
            // plus eight full encodes.
            snapshot.ackedInput = client;
            bytes payload = encode(snapshot);
            benchmark::DoNotOptimize(payload.data());
        }
    }
}
BENCHMARK(CaptureAndEncodeEightClients)->Unit(benchmark::kMicrosecond);

// Arena data of a battle-world random frontier: the server encodes it, a client validates it
// and rebuilds its terrain.
void MapDataAndApplyMapBattleRandomFrontier(benchmark::State& state) {
    Game server(11);
    server.setArena(ArenaId::RandomFrontier);
    server.configureBattle(BattleRules::FreeForAll);
    Game client(12);
    uint32_t revision = 0;
    size_t size = 0;
    for (auto _ : state) {
        // mapData is stamped with revision 5, and applyMap is given the revision variable that
        // persists across rounds.
        bytes payload = mapData(server, 5);
        size = payload.size();
        bool ok = applyMap(client, payload, revision);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["walls"] = static_cast<double>(server.walls.size());
    state.counters["bytes"] = static_cast<double>(size);
}
BENCHMARK(MapDataAndApplyMapBattleRandomFrontier)->Unit(benchmark::kMillisecond);

// A client applying a duel snapshot and replaying 240 unacknowledged ticks of its own ship.
void Replay240TicksWithPredict(benchmark::State& state) {
    Game game(13);
    State snapshot = duelState();
    // Ship 0 starts 200 units above spawn point 0 and moves at (40, -20) rather than at the duel
    // state's position.
    snapshot.ships[0].position = game.spawnPoints[0] + Vec2{0, -200};
    snapshot.ships[0].velocity = {40, -20};
    InputState inputs[4] = {};
    inputs[0].thrust = true;
    inputs[1].thrust = inputs[1].turnRight = true;
    inputs[2].fire = true;
    inputs[3].turnLeft = true;
    for (auto _ : state) {
        // Applying the snapshot again on every round resets the game, so each round replays the
        // same 240 ticks from the same start.
        apply(game, snapshot);
        for (int tick = 0; tick < 240; ++tick)
            predict(game, 0, inputs[tick / 20 % 4]);
        benchmark::DoNotOptimize(game.ships[0].position);
    }
    state.SetItemsProcessed(state.iterations() * 240);
}
BENCHMARK(Replay240TicksWithPredict)->Unit(benchmark::kMicrosecond);

}  // namespace
