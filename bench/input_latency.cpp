// Where the status line's "ACK" time goes on loopback. A real match server and a real client
// talk through a relay on 127.0.0.1 while one simulated clock drives them as the game and the
// host do: the client once per display frame (reading what came since, with the times it came),
// the server's room every 2 ms. The relay stamps every datagram, so each acknowledgement sample
// splits into its parts:
//   send      - the input's first Input message after the tick that made it (at most 60 a
//               second)
//   server    - waiting for the room's next update to read it
//   queue     - waiting among earlier inputs in the server's queue, one applied per tick
//   snapshot  - waiting for the next snapshot (30 a second) to carry the acknowledgement
//   frame     - waiting for the client's next frame to read the snapshot
// "ack_ms" is their sum, the mean of the samples the status line averages; "status_ms" the
// status line's own smoothed figure at the end; "round_trip_ms" the client's true round trip (a
// repeated Auth answered by the Welcome), which on loopback is the room's update wait.
// Steady timing puts every frame and update on time; jittery timing is a busy desktop's: frames
// a little early or late and now and then a stall, the room's updates now and then late. The
// network itself adds nothing here: every figure is the game's own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <map>
#include <memory>
#include <random>
#include <thread>

#include "game/game.hpp"
#include "net/client.hpp"
#include "net/codec.hpp"
#include "server/server.hpp"

using namespace vs3;
using namespace vs3::net;

namespace {

const std::string joinKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr double roomPause = 0.002;  // the host's room loop sleeps this long between updates

struct Parts {
    double send = 0, server = 0, queue = 0, snapshot = 0, frame = 0, total = 0;
    int samples = 0;
    float clientRtt = 0;  // the status line's acknowledgement figure at the end
    float ping = 0;       // and its round trip
    double generated = 0;
};

// The client's and the server's datagrams pass through here, stamped with the clock.
struct Relay {
    Socket clientSide;  // the client's "server"
    Socket serverSide;  // talks to the server
    Address client{};
    Address server{};

    explicit Relay(unsigned serverPort) {
        clientSide.bind(0, "127.0.0.1");
        serverSide.bind(0, "127.0.0.1");
        Socket::resolve("127.0.0.1", serverPort, server);
    }

    // Forwards what waits, calling seen(kind, fromClient) for each datagram. Loopback delivery
    // is quick but not instant: a short real-time grace catches what is still under way.
    struct Held {
        double arrived;
        bytes datagram;
    };
    std::vector<Held> toClient;
    double now = 0;  // the simulated clock, for the stamps

    template <class Seen>
    void pump(Seen seen) {
        bytes datagram;
        Address from;
        const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(60);
        while (std::chrono::steady_clock::now() < until) {
            bool moved = false;
            while (clientSide.receive(from, datagram)) {
                client = from;
                if (datagram.size() > 5) seen(datagram[5], true);
                serverSide.send(server, datagram);
                moved = true;
            }
            // The server's datagrams are held for the client, which reads them at its next
            // frame with the time they came (as its socket stamps them in the game).
            while (serverSide.receive(from, datagram)) {
                if (datagram.size() > 5) seen(datagram[5], false);
                toClient.push_back({now, datagram});
                moved = true;
            }
            if (!moved) std::this_thread::yield();
        }
    }
};

// How the frames and the room's updates fall. Steady: exactly on time. Jittery: as on a busy
// desktop: frames a little early or late, and now and then a stall of a few frames (a window
// moved, a disk woke up), the room's updates a little late and now and then 10 ms late.
struct Timing {
    bool jittery = false;
    std::mt19937 random{17};

    double frame(double period) {
        if (!jittery) return period;
        std::uniform_real_distribution<double> jitter(-0.002, 0.002);
        const bool stall = std::uniform_int_distribution<int>(0, 180)(random) == 0;
        return period + jitter(random) + (stall ? 0.05 : 0);
    }
    double update() {
        if (!jittery) return roomPause;
        const bool late = std::uniform_int_distribution<int>(0, 400)(random) == 0;
        return roomPause + std::uniform_real_distribution<double>(0, 0.001)(random) +
               (late ? 0.01 : 0);
    }
};

Parts measure(double frameRate, double seconds, bool jittery) {
    Timing timing;
    timing.jittery = jittery;
    double t = 1000;
    ServerOptions options;
    options.port = 0;
    options.bindAddress = "127.0.0.1";
    options.joinKey = joinKey;
    options.battleRules = BattleRules::FreeForAll;
    options.cpuOpponents = true;
    options.arena = ArenaId::EkolosCavern;
    options.seed = 5;
    Server server(options, t);
    Relay relay(server.port());
    Client client("127.0.0.1", relay.clientSide.port(), joinKey, 0, false, false, t);
    Game view(clientGameSeed);

    std::map<uint32_t, double> generated, sent, received, applied;
    uint32_t lastGenerated = 0;
    double nextFrame = t, nextUpdate = t, lastFrame = t;
    const double start = t, measureFrom = t + 6, end = t + 6 + seconds;
    Parts parts;
    const InputState input{};
    std::map<double, uint32_t> unreadSnapshots;  // send time -> acknowledged input
    uint32_t revision = 0;
    double generatedTotal = 0;
    while (t < end) {
        t = std::min(nextFrame, nextUpdate);
        relay.now = t;
        if (client.mapRevision() != revision) {
            // A new map restarts the input sequences.
            revision = client.mapRevision();
            generated.clear();
            sent.clear();
            received.clear();
            applied.clear();
            unreadSnapshots.clear();
            lastGenerated = 0;
        }
        if (t == nextFrame) {
            // Snapshots that arrived since the last frame are read now: each is a sample.
            for (const auto& [at, ack] : unreadSnapshots) {
                if (t < measureFrom || !sent.count(ack) || !applied.count(ack)) continue;
                parts.send += sent[ack] - generated[ack];
                parts.server += received[ack] - sent[ack];
                parts.queue += applied[ack] - received[ack];
                parts.snapshot += at - applied[ack];
                parts.frame += t - at;
                parts.total += t - sent[ack];
                ++parts.samples;
            }
            unreadSnapshots.clear();
            for (Relay::Held& held : relay.toClient)
                client.handleDatagram(view, client.serverAddress(), held.datagram, t, held.arrived);
            relay.toClient.clear();
            client.update(view, static_cast<float>(t - lastFrame), input, t);
            lastFrame = t;
            for (uint32_t q = lastGenerated + 1; q <= client.inputSequence(); ++q) {
                generated[q] = t;
                if (t >= measureFrom) ++generatedTotal;
            }
            lastGenerated = client.inputSequence();
            relay.pump([&](uint8_t kind, bool fromClient) {
                if (!fromClient || kind != static_cast<uint8_t>(Kind::Input)) return;
                for (const auto& [q, at] : generated)
                    if (!sent.count(q)) sent[q] = t;
            });
            nextFrame += timing.frame(1.0 / frameRate);
        }
        if (t == nextUpdate) {
            for (const auto& [q, at] : sent)
                if (!received.count(q)) received[q] = t;
            server.update(t);
            const int seat = client.seat();
            const uint32_t done = seat >= 0 ? server.seat(seat).lastInputSequence : 0;
            for (const auto& [q, at] : received)
                if (q <= done && !applied.count(q)) applied[q] = t;
            relay.pump([&](uint8_t kind, bool fromClient) {
                if (!fromClient && kind == static_cast<uint8_t>(Kind::Snapshot))
                    unreadSnapshots[t] = done;
            });
            nextUpdate += timing.update();
        }
        if (client.mapRevision() != 0 && client.inputSequence() == 0 && t - start > 30)
            throw std::runtime_error("the match never ran");
    }
    parts.clientRtt = client.rtt();
    parts.ping = client.ping();
    parts.generated = generatedTotal;
    return parts;
}

void inputLatency(benchmark::State& state) {
    const double frameRate = static_cast<double>(state.range(0));
    Parts parts;
    for (auto _ : state)
        parts = measure(frameRate, 20, state.range(1) != 0);
    const double n = parts.samples > 0 ? parts.samples : 1;
    state.counters["samples"] = parts.samples;
    state.counters["ack_ms"] = 1000 * parts.total / n;
    state.counters["send_ms"] = 1000 * parts.send / n;
    state.counters["server_ms"] = 1000 * parts.server / n;
    state.counters["queue_ms"] = 1000 * parts.queue / n;
    state.counters["snapshot_ms"] = 1000 * parts.snapshot / n;
    state.counters["frame_ms"] = 1000 * parts.frame / n;
    state.counters["status_ms"] = parts.clientRtt;
    state.counters["round_trip_ms"] = parts.ping;
    state.counters["ticks_per_s"] = parts.generated / 20;
}

}  // namespace

// Frame rate, then steady (0) or jittery (1) timing.
BENCHMARK(inputLatency)
    ->Args({60, 0})
    ->Args({144, 0})
    ->Args({60, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
