// What net::Client::update costs per frame, and the seven delegated slots together.
// The worst case replays 240 unacknowledged ticks on every snapshot; the ordinary case at a
// 100 ms round trip replays about twelve.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "game/game.hpp"
#include "net/client.hpp"
#include "net/local_cpu_clients.hpp"
#include "net/replication.hpp"
#include "server/server.hpp"
#include "server/tickets.hpp"

using namespace vs3;
using namespace vs3::net;

namespace {

// The Client and the Session's own key derivation both take this string, so the two sides derive
// matching keys only while both use the same value.
const std::string joinKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

// An eight-pilot battle ten seconds in, flown by CPU pilots: a realistic number of shots.
Game battle() {
    // A fixed seed and 1200 steps of 1/120 s give the same ten-second battle on every run, with
    // each seat's input taken from cpuInput every tick.
    Game game(77);
    game.configureBattle(BattleRules::FreeForAll);
    game.setArena(ArenaId::EkolosCavern);
    game.resetMatch();
    for (int tick = 0; tick < 1200; ++tick) {
        std::array<InputState, 8> inputs{};
        for (int s = 0; s < 8; ++s)
            inputs[s] = game.cpuInput(s);
        game.step(1.0f / 120, inputs);
    }
    return game;
}

// A client at seat 0 of a running battle, fed sealed datagrams directly.
struct Session {
    Socket server;
    std::unique_ptr<Client> client;
    // view is the client's own game, which update and handleDatagram change; served is the battle
    // that snapshots are captured from, and it is never stepped after construction.
    Game view{clientGameSeed};
    Game served = battle();
    Key key{};
    // The sequence is raised before each message, so the first sealed message carries 1; the tick
    // is raised before each snapshot, so the first snapshot carries tick 2.
    uint32_t sequence = 0;
    uint32_t tick = 1;
    double t = 100;

    Session() {
        // Port 0 lets the system pick a free port, and the client is pointed at whatever
        // server.port() reports.
        server.bind(0, "127.0.0.1");
        client = std::make_unique<Client>("127.0.0.1", server.port(), joinKey, 0, false, false, t);
        client->update(view, 0, {}, t);
        bytes hello;
        Address from;
        // Waits up to 5000 polls of 100 µs, about half a second, for the client's first datagram.
        for (int i = 0; i < 5000 && !server.receive(from, hello); ++i)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        Reader r(hello);
        // The nonce the client sent sits right after the header, and it is echoed back in both the
        // Challenge and the Welcome.
        r.position = headerSize;
        const uint64_t nonce = r.u64();
        Writer challenge;
        challenge.u64(nonce);
        // The 8-byte nonce is padded to a 40-byte challenge, the size sessionKey takes here; the
        // session key is derived from that challenge, and a proof MAC over it is appended.
        challenge.data.resize(40, 0x42);
        key = sessionKey(rootKey(joinKey), challenge.data);
        const Key proof = mac(rootKey(joinKey), challengeLabel, challenge.data);
        challenge.data.insert(challenge.data.end(), proof.begin(), proof.end());
        // The Challenge goes in unsealed with session 0, passed straight to handleDatagram as if
        // it came from serverAddress(), so the server socket never carries it.
        for (bytes d : packets({Kind::Challenge, 0, 0, challenge.data}))
            client->handleDatagram(view, client->serverAddress(), d, t);
        Writer welcome;
        welcome.u64(nonce);
        welcome.u8(0);
        welcome.u8(0);
        send(Kind::Welcome, welcome.data);
        // Map revision 1 matches the revision that snapshot() stamps, and the first snapshot
        // acknowledges no inputs.
        send(Kind::Map, mapData(served, 1));
        snapshot(0);
    }

    void send(Kind kind, const bytes& payload) {
        // Each datagram of the message carries session 0x5EED and the next sequence, is sealed
        // with the session key under serverLabel, and is handed straight to the client.
        for (const bytes& d : packets({kind, 0x5EED, ++sequence, payload})) {
            bytes sealed = seal(d, key, serverLabel);
            client->handleDatagram(view, client->serverAddress(), sealed, t);
        }
    }

    void snapshot(uint32_t acked) {
        State s = capture(served);
        s.revision = 1;
        // Every call captures the same served state but with a newer tick, and ackedInput tells
        // the client how far its inputs are acknowledged; activeSeats 0xFF sets all eight seat
        // bits.
        s.tick = ++tick;
        s.ackedInput = acked;
        s.serverPhase = 2;
        s.activeSeats = 0xFF;
        send(Kind::Snapshot, encode(s));
    }

    // The outgoing Inputs are not read: empty the socket now and then.
    void drain() {
        bytes d;
        Address from;
        // Reads until receive reports nothing left, discarding the datagrams.
        while (server.receive(from, d)) {
        }
    }
};

// Left turn, thrust and fire held together on every frame.
const InputState flying{.turnLeft = true, .thrust = true, .fire = true};

// Every frame a snapshot that acknowledges only what keeps 238 ticks pending: 238 replayed.
void BM_ClientUpdateReplaying240Ticks(benchmark::State& state) {
    Session s;
    // 119 untimed frames build up the pending inputs before measuring starts.
    for (int frame = 0; frame < 119; ++frame) {
        s.t += 1.0 / 60;
        s.client->update(s.view, 1.0f / 60, flying, s.t);
    }
    s.drain();
    int frame = 0;
    for (auto _ : state) {
        s.t += 1.0 / 60;
        // Each snapshot acknowledges 238 short of the newest input sequence, so the latest 238
        // stay pending and are replayed on every timed update.
        s.snapshot(s.client->inputSequence() - 238);
        s.client->update(s.view, 1.0f / 60, flying, s.t);
        // Emptying every 64 frames keeps the client's outgoing Inputs from piling up in the unread
        // socket.
        if (++frame % 64 == 0) s.drain();
    }
    if (!s.client->error().empty()) state.SkipWithError(s.client->error().c_str());
    state.counters["pending"] = static_cast<double>(s.client->pending().size());
    state.counters["shots"] = static_cast<double>(s.served.projectiles.size());
}
BENCHMARK(BM_ClientUpdateReplaying240Ticks)->Unit(benchmark::kMicrosecond);

// 60 Hz frames, a snapshot every other frame acknowledging the ticks of 100 ms ago.
void BM_ClientUpdateAt100msRoundTrip(benchmark::State& state) {
    Session s;
    int frame = 0;
    for (auto _ : state) {
        s.t += 1.0 / 60;
        if (frame % 2 == 0) {
            const uint32_t made = s.client->inputSequence();
            // The guard keeps the subtraction from wrapping early: with made = 5 the snapshot
            // acknowledges 0, and with made = 30 it acknowledges 18.
            s.snapshot(made > 12 ? made - 12 : 0);
        }
        s.client->update(s.view, 1.0f / 60, flying, s.t);
        if (++frame % 64 == 0) s.drain();
    }
    if (!s.client->error().empty()) state.SkipWithError(s.client->error().c_str());
    state.counters["pending"] = static_cast<double>(s.client->pending().size());
}
BENCHMARK(BM_ClientUpdateAt100msRoundTrip)->Unit(benchmark::kMicrosecond);

// Seven delegated slots in a running eight-seat room of a real server on loopback.
void BM_LocalCpuClientsUpdate(benchmark::State& state) {
    double t = 100;
    // The tickets' clock reads t by reference, so advancing t below also moves the tickets' time.
    auto tickets = std::make_shared<accounts::Tickets>([&] { return t; });
    ServerOptions options;
    options.port = 0;
    options.bindAddress = "127.0.0.1";
    options.battleRules = BattleRules::FreeForAll;
    options.cpuOpponents = true;
    options.seed = 5;
    options.tickets = tickets;
    Server server(options, t);
    // A lender ticket is issued and claimed, then seven grants are issued against lender->ticket,
    // one for each delegated slot.
    auto lender = tickets->issue(1, 0, 0, 0, "LENDER", false);
    tickets->claim(lender->ticket, 1, 1);
    std::vector<accounts::SeatGrant> grants;
    for (int k = 0; k < 7; ++k)
        grants.push_back(*tickets->issue(1, 0, 1, lender->ticket, "", false));
    LocalCpuClients cpus("127.0.0.1", server.port(), grants, t);
    // Up to 1200 steps of 1/60 s, twenty seconds of game time, until all seven are live; the 200
    // µs sleep gives loopback datagrams time to arrive.
    for (int step = 0; step < 60 * 20 && cpus.liveCount() < 7; ++step) {
        t += 1.0 / 60;
        server.update(t);
        cpus.update(1.0f / 60, t);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (cpus.liveCount() < 7) state.SkipWithError("the seven slots did not start");
    for (auto _ : state) {
        // The server's update runs with the timer paused, so only cpus.update is measured.
        state.PauseTiming();
        t += 1.0 / 60;
        server.update(t);
        state.ResumeTiming();
        cpus.update(1.0f / 60, t);
    }
    state.counters["live"] = cpus.liveCount();
}
BENCHMARK(BM_LocalCpuClientsUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
