// What a room costs on the host's room threads as rooms multiply: CPU time of room updates per
// room and second with 1, 10, 50 and 100 busy eight-seat rooms on one TickPool, each room fed
// through a DatagramLink by eight scripted clients (inputs at 60 Hz, every map confirmed) and
// sending its snapshots through a real UDP socket, as a pool's rooms do.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "host/rooms/tick_pool.hpp"
#include "net/keys.hpp"
#include "net/replication.hpp"
#include "net/socket.hpp"
#include "server/server.hpp"
#include "support/rhythm_pilot.hpp"

using namespace vs3;
using namespace vs3::net;

namespace {

const std::string joinKey(64, 'c');
constexpr int seats = 8;

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Where every room's snapshots go: a socket nobody reads, so each send costs what it costs.
struct Sink {
    Socket sender, receiver;
    Address to;
    Sink() {
        if (!sender.bind(0, "127.0.0.1") || !receiver.bind(0, "127.0.0.1") ||
            !Socket::resolve("127.0.0.1", receiver.port(), to))
            throw std::runtime_error("bench sockets");
    }
};

// One room and its eight scripted clients, which live in the room's datagrams: the room's
// sends are read for the Challenge, Welcome and Map the clients need, and forwarded to the sink.
struct BusyRoom {
    struct Client {
        Key key{};
        uint64_t nonce = randomToken();
        uint64_t session = 0;
        uint32_t revision = 0, sequence = 0, inputSequence = 0;
        Reassembly reassembly;
    };

    std::mutex mutex;  // the room: update() and its CPU figure
    // The clients' side, which the driver thread touches: never blocked by an update under way.
    std::mutex clientMutex;
    std::deque<std::pair<Address, bytes>> inbox;
    uint64_t inputs = 0;
    std::array<Client, seats> clients;
    std::unique_ptr<Server> server;
    Sink& sink;
    double cpu = 0;  // thread CPU inside update(), under `mutex`
    double clock = 0;
    uint64_t job = 0;

    int pattern = 0;  // the clients' rhythm, different in every room

    BusyRoom(Sink& sink, double now, int index) : sink(sink), clock(now), pattern(index) {
        ServerOptions options;
        options.port = 1;
        options.joinKey = joinKey;
        options.battleRules = BattleRules::FreeForAll;
        options.seed = static_cast<uint32_t>(5 + index);
        options.link.receive = [this](Address& from, bytes& datagram) {
            std::lock_guard guard(clientMutex);
            if (inbox.empty()) return false;
            from = inbox.front().first;
            datagram = std::move(inbox.front().second);
            inbox.pop_front();
            return true;
        };
        options.link.send = [this](const Address& to, const bytes& datagram) {
            hear(to, datagram);
            this->sink.sender.send(this->sink.to, datagram);
        };
        server = std::make_unique<Server>(options, now);
        for (int k = 0; k < seats; ++k) {
            Writer w;
            w.u64(clients[k].nonce);
            w.u64(0);
            w.data.resize(128, 0);
            inbox.emplace_back(address(k), packets({Kind::Hello, 0, 1, w.data}).front());
        }
    }

    static Address address(int k) { return {static_cast<uint32_t>(0x0a000000 + k), 4000}; }

    // Inside update(): follows the handshake and the maps.
    void hear(const Address& to, const bytes& datagram) {
        const int k = static_cast<int>(to.ip - 0x0a000000);
        if (k < 0 || k >= seats || datagram.size() < headerSize) return;
        const auto kind = static_cast<Kind>(datagram[5]);
        if (kind != Kind::Challenge && kind != Kind::Welcome && kind != Kind::Map) return;
        std::lock_guard guard(clientMutex);
        Client& c = clients[static_cast<size_t>(k)];
        if (kind == Kind::Challenge && c.session == 0) {
            Reassembly single;
            Message m;
            if (!single.accept(datagram, clock, m) || m.payload.size() != 72) return;
            const bytes challenge(m.payload.begin(), m.payload.begin() + 40);
            c.key = sessionKey(rootKey(joinKey), challenge);
            Writer auth;
            auth.data = challenge;
            const Key proof = mac(c.key, authLabel, challenge);
            auth.data.insert(auth.data.end(), proof.begin(), proof.end());
            auth.data.resize(128, 0);
            inbox.emplace_back(to, packets({Kind::Auth, 0, 2, auth.data}).front());
            return;
        }
        if (kind == Kind::Challenge) return;
        bytes copy = datagram;
        Message m;
        if (!unseal(copy, c.key, serverLabel) || !c.reassembly.accept(copy, clock, m)) return;
        if (m.kind == Kind::Welcome) c.session = m.session;
        if (m.kind == Kind::Map && m.payload.size() >= 4) {
            Reader r(m.payload);
            const uint32_t fresh = r.u32();
            if (fresh > c.revision) {
                c.revision = fresh;
                c.inputSequence = 0;
            }
        }
    }

    // One sixtieth of a second of the clients: two new ticks each.
    void sendInputs() {
        std::lock_guard guard(clientMutex);
        for (int k = 0; k < seats; ++k) {
            Client& c = clients[static_cast<size_t>(k)];
            if (c.session == 0) continue;
            Writer w;
            w.u32(c.revision);
            w.u8(2);
            for (int n = 0; n < 2; ++n) {
                ++c.inputSequence;
                w.u32(c.inputSequence);
                w.u8(pack(test::rhythmInput(k + pattern, c.inputSequence)));
            }
            w.u8(0);
            inputs += 2;
            for (const bytes& d : packets({Kind::Input, c.session, ++c.sequence, w.data}))
                inbox.emplace_back(address(k), seal(d, c.key, clientLabel));
        }
    }

    double run(double due) {
        std::lock_guard guard(mutex);
        clock = due;
        const double before = threadSeconds();
        server->update(due);
        cpu += threadSeconds() - before;
        return due + Server::tickTime;
    }
};

void BM_BusyRoomsOnThreads(benchmark::State& state) {
    const int rooms = static_cast<int>(state.range(0));
    Sink sink;
    host::TickPool threads;
    std::vector<std::unique_ptr<BusyRoom>> all;
    // Rooms start spread over two seconds, so their rounds do not end all at once.
    const double start = net::now();
    for (int k = 0; k < rooms; ++k) {
        const double at = start + 2.0 * k / rooms;
        all.push_back(std::make_unique<BusyRoom>(sink, at, k));
        BusyRoom* room = all.back().get();
        room->job = threads.add([room](double due) { return room->run(due); }, at);
    }
    std::atomic<bool> stop{false};
    std::thread clients([&] {
        double next = net::now();
        while (!stop) {
            for (auto& room : all)
                room->sendInputs();
            next += 1.0 / 60;
            const double wait = next - net::now();
            if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        }
    });
    // Handshakes, maps and takeovers first, then a few seconds to settle.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    auto roomCpu = [&] {
        double total = 0;
        for (auto& room : all) {
            std::lock_guard guard(room->mutex);
            total += room->cpu;
        }
        return total;
    };
    auto inputs = [&] {
        uint64_t total = 0;
        for (auto& room : all) {
            std::lock_guard guard(room->clientMutex);
            total += room->inputs;
        }
        return total;
    };
    double spent = 0, elapsed = 0;
    size_t running = 0;
    const uint64_t inputsBefore = inputs();
    for (auto _ : state) {
        const double cpuBefore = roomCpu();
        const double before = net::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double cpu = roomCpu() - cpuBefore;
        const double wall = net::now() - before;
        // The time of one room-second.
        state.SetIterationTime(cpu / rooms / wall);
        spent += cpu;
        elapsed += wall;
    }
    for (auto& room : all) {
        std::lock_guard guard(room->mutex);
        if (room->server->isRunning()) ++running;
    }
    // 960 when the clients kept up: eight seats, 120 ticks a second.
    state.counters["inputs_per_room_s"] =
        static_cast<double>(inputs() - inputsBefore) / rooms / elapsed;
    stop = true;
    clients.join();
    threads.stop();
    state.counters["rooms_running"] = static_cast<double>(running);
    state.counters["cores_busy"] = spent / elapsed;
    state.counters["room_threads"] = static_cast<double>(threads.workers());
}
BENCHMARK(BM_BusyRoomsOnThreads)
    ->Arg(1)
    ->Arg(10)
    ->Arg(50)
    ->Arg(100)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
