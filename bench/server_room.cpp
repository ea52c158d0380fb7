// What one match server room costs: CPU time of update() per simulated second with every seat
// held by a client sending inputs at 60 Hz and receiving sealed snapshots at 30 Hz, and the
// same second split into its parts (tick, capture, encode, seal, send).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "net/keys.hpp"
#include "net/replication.hpp"
#include "net/socket.hpp"
#include "server/server.hpp"
#include "support/rhythm_pilot.hpp"

using namespace vs3;
using namespace vs3::net;

namespace {

// The server and every client take this one join key: the server gets it through its options, and
// each client derives its session key from rootKey(joinKey) when it answers the Challenge.
const std::string joinKey(64, 'b');

// Counts only the CPU time of the calling thread, so time spent waiting on sockets or in other
// threads is left out; for example, 2 s and 500000000 ns gives 2.5.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A loopback client that performs the real handshake and then sends inputs.
struct Client {
    Socket socket;
    Address server;
    // Set when the Challenge arrives; until the Welcome sets session, frame() sends no sealed
    // Input.
    Key key{};
    uint64_t nonce = randomToken();
    // Stays 0 until a Welcome arrives; after that any further Challenge is ignored.
    uint64_t session = 0;
    // Stays -1 until a Welcome, and Room::ready() waits for it to become a real seat.
    int seat = -1;
    // One counter for all messages, Hello, Auth and Input alike, raised before each send.
    uint32_t sequence = 0;
    // Counts ticks, not messages: each Input message raises it by 2.
    uint32_t inputSequence = 0;
    uint32_t revision = 0;
    size_t bytesReceived = 0;
    // Kept across calls so that the fragments of a sealed message can arrive in different frames.
    Reassembly reassembly;

    // Each client binds its own loopback address (host) on port 0 so that the server sees eight
    // distinct peers; the server itself is reached on 127.0.0.1.
    explicit Client(unsigned port, const std::string& host) {
        if (!socket.bind(0, host) || !Socket::resolve("127.0.0.1", port, server))
            throw std::runtime_error("bench client sockets");
    }

    // Hello and Auth go out unsealed because the key is not known yet; everything else is sealed
    // with clientLabel.
    void send(const Message& message, bool sealed) {
        for (const bytes& d : packets(message))
            socket.send(server, sealed ? seal(d, key, clientLabel) : d);
    }

    // Reads everything waiting; learns the Challenge, the Welcome and the newest Map.
    void receive(double now) {
        Address from;
        bytes d;
        while (socket.receive(from, d)) {
            bytesReceived += d.size();
            Message m;
            // A Challenge arrives unsealed, so it is recognised by byte 5 of the raw datagram
            // before any unsealing, and it is reassembled apart from the sealed stream.
            if (d.size() > 5 && d[5] == static_cast<uint8_t>(Kind::Challenge)) {
                Reassembly fresh;
                if (!fresh.accept(d, now, m) || m.payload.size() != 72 || session != 0) continue;
                // The first 40 bytes of the 72-byte payload are the challenge; the proof is a MAC
                // over them, and the Auth payload is padded with zeros to 128 bytes, the same size
                // as the Hello.
                const bytes challenge(m.payload.begin(), m.payload.begin() + 40);
                key = sessionKey(rootKey(joinKey), challenge);
                Writer auth;
                auth.data = challenge;
                Key proof = mac(key, authLabel, challenge);
                auth.data.insert(auth.data.end(), proof.begin(), proof.end());
                auth.data.resize(128, 0);
                send({Kind::Auth, 0, ++sequence, auth.data}, false);
                continue;
            }
            // Anything that fails to unseal with the server's label or fails to reassemble is
            // dropped without a word.
            if (!unseal(d, key, serverLabel) || !reassembly.accept(d, now, m)) continue;
            if (m.kind == Kind::Welcome && m.payload.size() == 10) {
                session = m.session;
                seat = m.payload[8];
            } else if (m.kind == Kind::Map && m.payload.size() >= 4) {
                Reader r(m.payload);
                // The map revision is the first u32 of the Map payload.
                const uint32_t fresh = r.u32();
                // A new map restarts the input numbering, as the game's client does.
                if (fresh > revision) inputSequence = 0;
                // A late Map with an older revision cannot move the revision back.
                revision = std::max(revision, fresh);
            }
        }
    }

    // Nonce, then a zero u64, padded to 128 bytes.
    void hello() {
        Writer w;
        w.u64(nonce);
        w.u64(0);
        w.data.resize(128, 0);
        send({Kind::Hello, 0, ++sequence, w.data}, false);
    }

    // Two new ticks per message, as a client at 120 Hz sending 60 messages a second does.
    void sendInputs() {
        // Layout: revision, a count of 2, then for each tick its number and packed input, then a
        // closing 0 byte; right after a new map the ticks are 1 and 2.
        Writer w;
        w.u32(revision);
        w.u8(2);
        for (int k = 0; k < 2; ++k) {
            ++inputSequence;
            w.u32(inputSequence);
            w.u8(pack(test::rhythmInput(seat, inputSequence)));
        }
        w.u8(0);
        send({Kind::Input, session, ++sequence, w.data}, true);
    }
};

struct Room {
    // Simulated seconds; each frame adds 1/60, and nothing sleeps.
    double t = 1000;
    std::unique_ptr<Server> server;
    std::vector<std::unique_ptr<Client>> clients;
    // Counts the frames in which the match was running after update(); roomSecond uses it for
    // running_share.
    size_t framesRunning = 0;

    Room(BattleRules rules, int seats) {
        ServerOptions options;
        options.port = 0;
        options.bindAddress = "127.0.0.1";
        options.joinKey = joinKey;
        options.battleRules = rules;
        options.seed = 5;
        // The server starts at the same simulated time as the room.
        server = std::make_unique<Server>(options, t);
        for (int k = 0; k < seats; ++k) {
            clients.push_back(
                std::make_unique<Client>(server->port(), "127.0.0." + std::to_string(k + 1)));
            clients.back()->hello();
        }
        // Handshakes, maps, takeovers: run until the match runs with everyone placed.
        for (int step = 0; step < 2000 && !ready(); ++step)
            second();
        if (!ready()) throw std::runtime_error("bench room never started");
    }

    bool ready() const {
        if (!server->isRunning()) return false;
        for (const auto& client : clients)
            if (client->seat < 0 || server->seat(client->seat).pendingTakeover) return false;
        return true;
    }

    // One sixtieth of a second: clients send, the server updates, clients read. Returns the
    // thread CPU time spent inside update().
    double frame() {
        t += 1.0 / 60;
        for (auto& client : clients)
            if (client->session != 0) client->sendInputs();
        // Only update() is timed; the clients' sending and reading stay outside the measurement.
        const double before = threadSeconds();
        server->update(t);
        const double spent = threadSeconds() - before;
        if (server->isRunning()) ++framesRunning;
        // The clients read after the update, so they see this frame's snapshots and replies.
        for (auto& client : clients)
            client->receive(t);
        return spent;
    }

    double second() {
        double spent = 0;
        for (int n = 0; n < 60; ++n)
            spent += frame();
        return spent;
    }
};

// Building the room, with its handshakes, is untimed; under UseManualTime each iteration reports
// only the update() CPU time of one simulated second.
void roomSecond(benchmark::State& state, BattleRules rules, int seats) {
    Room room(rules, seats);
    size_t bytes = 0;
    size_t seconds = 0;
    double cpu = 0;
    // Frames run during setup must not count toward running_share.
    room.framesRunning = 0;
    for (auto _ : state) {
        // The byte count watches client 0 alone, as one peer's share of the traffic.
        const size_t before = room.clients[0]->bytesReceived;
        const double spent = room.second();
        state.SetIterationTime(spent);
        cpu += spent;
        bytes += room.clients[0]->bytesReceived - before;
        ++seconds;
    }
    state.counters["bytes_per_s_to_one_peer"] =
        static_cast<double>(bytes) / static_cast<double>(seconds);
    // CPU seconds per simulated second as a percentage; for example, 0.012 s spent per second
    // gives 1.2.
    state.counters["core_percent"] = 100.0 * cpu / static_cast<double>(seconds);
    // The rest of the time sits between rounds, where no ticks run.
    state.counters["running_share"] =
        static_cast<double>(room.framesRunning) / (60.0 * static_cast<double>(seconds));
}

void BM_FreeForAllRoomSecond(benchmark::State& state) {
    roomSecond(state, BattleRules::FreeForAll, 8);
}
BENCHMARK(BM_FreeForAllRoomSecond)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DuelRoomSecond(benchmark::State& state) {
    roomSecond(state, BattleRules::Duel, 2);
}
BENCHMARK(BM_DuelRoomSecond)->UseManualTime()->Unit(benchmark::kMillisecond);

// The parts of one simulated second of the eight-seat room, each on its own.
Game fightingGame() {
    // Plays 600 ticks of 1/120 s, five simulated seconds, so that the measured state is a busy
    // mid-fight one.
    Game game(5);
    game.configureBattle(BattleRules::FreeForAll);
    game.setArena(ArenaId::SitimusNova);
    std::array<InputState, 8> inputs{};
    for (uint32_t tick = 0; tick < 600; ++tick) {
        for (int s = 0; s < 8; ++s)
            inputs[s] = test::rhythmInput(s, tick);
        game.step(1.0f / 120, inputs);
    }
    return game;
}

void BM_PartTick120(benchmark::State& state) {
    Game game = fightingGame();
    // Continues the tick count from 600 so that the scripted inputs go on where fightingGame left
    // off; 120 steps make one second.
    uint32_t tick = 600;
    std::array<InputState, 8> inputs{};
    for (auto _ : state) {
        for (int n = 0; n < 120; ++n, ++tick) {
            for (int s = 0; s < 8; ++s)
                inputs[s] = test::rhythmInput(s, tick);
            game.step(1.0f / 120, inputs);
        }
        if (game.phase != Playing) game = fightingGame();
    }
}
BENCHMARK(BM_PartTick120)->Unit(benchmark::kMillisecond);

void BM_PartCapture30(benchmark::State& state) {
    Game game = fightingGame();
    // Thirty captures match one second of snapshots at 30 Hz.
    for (auto _ : state)
        for (int n = 0; n < 30; ++n)
            benchmark::DoNotOptimize(capture(game));
}
BENCHMARK(BM_PartCapture30)->Unit(benchmark::kMicrosecond);

void BM_PartEncode30(benchmark::State& state) {
    State snapshot = capture(fightingGame());
    for (auto _ : state)
        for (int n = 0; n < 30; ++n)
            benchmark::DoNotOptimize(encode(snapshot));
    state.counters["snapshot_bytes"] = static_cast<double>(encode(snapshot).size());
}
BENCHMARK(BM_PartEncode30)->Unit(benchmark::kMicrosecond);

std::vector<bytes> snapshotDatagrams() {
    State snapshot = capture(fightingGame());
    // The encoded snapshot split into datagrams under a fixed session and sequence.
    return packets({Kind::Snapshot, 77, 1, encode(snapshot)});
}

void BM_PartSeal30x8(benchmark::State& state) {
    const std::vector<bytes> datagrams = snapshotDatagrams();
    const Key key = randomKey();
    // 30 snapshots for each of 8 peers, each datagram sealed once per peer.
    for (auto _ : state)
        for (int n = 0; n < 30 * 8; ++n)
            for (const bytes& d : datagrams)
                benchmark::DoNotOptimize(seal(d, key, serverLabel));
    state.counters["datagrams_per_snapshot"] = static_cast<double>(datagrams.size());
}
BENCHMARK(BM_PartSeal30x8)->Unit(benchmark::kMicrosecond);

void BM_PartSend30x8(benchmark::State& state) {
    std::vector<bytes> sealed;
    const Key key = randomKey();
    // Sealing is done once, before timing, so that only sending is measured.
    for (const bytes& d : snapshotDatagrams())
        sealed.push_back(seal(d, key, serverLabel));
    Socket sender;
    Socket receiver;
    Address to;
    if (!sender.bind(0, "127.0.0.1") || !receiver.bind(0, "127.0.0.1") ||
        !Socket::resolve("127.0.0.1", receiver.port(), to))
        throw std::runtime_error("bench sockets");
    Address from;
    bytes sink;
    for (auto _ : state) {
        for (int n = 0; n < 30 * 8; ++n)
            for (const bytes& d : sealed)
                sender.send(to, d);
        // Draining the receiver is untimed; it empties the socket so that one iteration's
        // datagrams do not pile up into the next.
        state.PauseTiming();
        while (receiver.receive(from, sink)) {
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PartSend30x8)->Unit(benchmark::kMicrosecond);

}  // namespace
