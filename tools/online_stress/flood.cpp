// Flood: junk, forged datagrams and spoofed Hellos from 127.0.0.2 to 127.0.0.251 against a
// room with players in it, at the gates' rate and at ten times that. The room runs on its own
// thread (update, then a 2 ms pause), with every update timed. Then the same ten-fold flood
// against a host's casual rooms behind their pool, whose players signed in: the pool drops
// whatever comes from strangers before any room sees it.
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include "host/accounts/passwords.hpp"
#include "host/host.hpp"
#include "host/storage/storage.hpp"
#include "net/keys.hpp"
#include "server/server.hpp"
#include "stress.hpp"

namespace vs3::stress {

namespace {

const std::string joinKey(64, '7');
constexpr int floodSources = 250;
constexpr int roomPlayers = 4;
// The gates' shared rates: every datagram, and Hello or Auth messages.
constexpr double datagramRate = 3000;
constexpr double handshakeRate = 80;

// What the room's thread measured during one phase.
struct RoomFigures {
    std::vector<double> updateMs;     // wall time: the shared machine's waits included
    std::vector<double> updateCpuMs;  // the room thread's own CPU time
    double fullSeconds = 0;           // time the challenge table was full
    double seconds = 0;
};

class RoomThread {
  public:
    explicit RoomThread(net::ServerOptions options) : server(std::move(options), seconds()) {
        thread = std::thread([this] { loop(); });
    }
    ~RoomThread() {
        stopping = true;
        thread.join();
    }
    unsigned port() const { return server.port(); }
    RoomFigures take() {
        std::lock_guard lock(mutex);
        RoomFigures out = std::move(figures);
        figures = {};
        return out;
    }

  private:
    void loop() {
        double last = seconds();
        while (!stopping) {
            const double before = seconds();
            const double cpuBefore = threadCpuSeconds();
            server.update(before);
            const double cpu = threadCpuSeconds() - cpuBefore;
            const double after = seconds();
            {
                std::lock_guard lock(mutex);
                figures.updateMs.push_back((after - before) * 1000);
                figures.updateCpuMs.push_back(cpu * 1000);
                if (server.challengeCount() >= net::Server::maxChallenges)
                    figures.fullSeconds += after - last;
                figures.seconds += after - last;
            }
            last = after;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    net::Server server;
    std::mutex mutex;
    RoomFigures figures;
    std::atomic<bool> stopping{false};
    std::thread thread;
};

// 250 sockets on their own loopback addresses sending junk, forged datagrams and Hellos with
// fresh nonces at a set rate. Paced in 5 ms steps; a step that falls behind drops its backlog
// rather than bursting, so the achieved rate is reported, not assumed.
class Flooder {
  public:
    // `ticketed`: the Hellos carry made-up tickets, as an attacker on an account host would.
    Flooder(unsigned port, double rate, double hellos, bool ticketed = false)
        : rate(rate), hellos(hellos), ticketed(ticketed) {
        net::Socket::resolve("127.0.0.1", port, target);
        for (int k = 0; k < floodSources; ++k) {
            sockets.emplace_back();
            sockets.back().bind(0, "127.0.0." + std::to_string(k + 2));
        }
        thread = std::thread([this] { loop(); });
    }
    ~Flooder() {
        stopping = true;
        thread.join();
    }
    double achieved() const { return sent / std::max(1e-9, elapsed.load()); }
    double achievedHellos() const { return sentHellos / std::max(1e-9, elapsed.load()); }

  private:
    net::bytes hello() {
        net::Writer w;
        w.u64(random() | 1);
        w.u64(ticketed ? random() | 1 : 0);
        w.data.resize(128);
        return net::packets({net::Kind::Hello, 0, 1, w.data}).front();
    }
    net::bytes junk() {
        net::bytes data(22 + random() % 200);
        for (uint8_t& b : data)
            b = static_cast<uint8_t>(random());
        // Half of it looks like a sealed Input of some session.
        if (random() % 2) data[5] = static_cast<uint8_t>(net::Kind::Input);
        return data;
    }
    void loop() {
        const double start = seconds();
        double helloDue = 0, due = 0, last = start;
        size_t next = 0;
        while (!stopping) {
            const double now = seconds();
            due = std::min(due + (now - last) * rate, rate * 0.05);
            helloDue = std::min(helloDue + (now - last) * hellos, hellos * 0.05 + 1);
            last = now;
            while (due >= 1) {
                const bool isHello = helloDue >= 1;
                net::Socket& socket = sockets[next++ % sockets.size()];
                if (socket.send(target, isHello ? hello() : junk())) {
                    sent += 1;
                    if (isHello) sentHellos += 1;
                }
                if (isHello) helloDue -= 1;
                due -= 1;
            }
            elapsed = seconds() - start;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    double rate, hellos;
    bool ticketed;
    net::Address target;
    std::vector<net::Socket> sockets;
    std::mt19937_64 random{42};
    std::atomic<bool> stopping{false};
    std::atomic<double> sent{0}, sentHellos{0}, elapsed{0};
    std::thread thread;
};

struct Attempts {
    std::vector<double> joinSeconds;
    int failed = 0;
    std::string lastError;
};

// Connects a new player when it can (a login may take a moment); false until then.
using Arrival = std::function<bool(Player&)>;

// Runs the room's players for `duration`, while new players try to join one after another.
void playPhase(std::vector<Player>& players, const Arrival& arrive, double duration,
               Attempts& attempts, int& seed) {
    const double end = seconds() + duration;
    std::unique_ptr<Player> newcomer;
    bool joined = false;
    double last = seconds(), nextAttempt = 0;
    while (seconds() < end) {
        const double now = seconds();
        const float dt = static_cast<float>(now - last);
        last = now;
        for (Player& p : players)
            p.frame(dt, now);
        if (!newcomer && end - now > 10 && now >= nextAttempt)
            newcomer = std::make_unique<Player>("Newcomer", static_cast<uint64_t>(++seed));
        if (newcomer && !newcomer->client && !arrive(*newcomer)) {
            // Signing in: the room's players fly on meanwhile.
        } else if (newcomer) {
            newcomer->frame(dt, now);
            if (newcomer->welcomedAt >= 0 && !joined) {
                attempts.joinSeconds.push_back(newcomer->welcomedAt - newcomer->connectedAt);
                joined = true;
            }
            // It stays until the map has come, so that its Leave names the room's revision
            // and frees the seat at once.
            const bool done =
                joined && (newcomer->client->mapRevision() != 0 || now - newcomer->welcomedAt > 5);
            if (!joined && !newcomer->client->error().empty()) {
                attempts.lastError = newcomer->client->error();
                ++attempts.failed;
            }
            if (done || !newcomer->client->error().empty()) {
                newcomer.reset();
                joined = false;
                nextAttempt = now + 1;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
}

// The room's players' errors and skipped inputs, and how the newcomers fared.
void reportPlayers(Report& report, const std::string& label, const Attempts& attempts,
                   const std::vector<Player>& players, bool judged) {
    std::string errors;
    uint64_t skipped = 0;
    for (const Player& p : players) {
        skipped += p.skipped;
        if (!p.client->error().empty()) errors = p.client->error();
    }
    report.add("flood", label + ": players' errors, skipped inputs",
               (errors.empty() ? "none" : errors) + ", " + std::to_string(skipped),
               judged ? "none, 0" : "", errors.empty() && skipped == 0);
    const double slowest = percentile(attempts.joinSeconds, 1.0);
    std::string joins = std::to_string(attempts.joinSeconds.size()) + " of " +
                        std::to_string(attempts.joinSeconds.size() + attempts.failed);
    if (!attempts.joinSeconds.empty()) joins += ", slowest " + fixed(slowest, 1) + " s";
    if (attempts.failed) joins += ", else " + attempts.lastError;
    if (judged)
        report.addTimed("flood", label + ": new players joined", joins, "all, < 8 s",
                        attempts.failed == 0 && !attempts.joinSeconds.empty() && slowest < 8);
    else
        report.add("flood", label + ": new players joined", joins);
}

void reportPhase(Report& report, const std::string& label, const RoomFigures& room,
                 const Flooder& flooder, const Attempts& attempts,
                 const std::vector<Player>& players, bool judged) {
    const double p99 = percentile(room.updateCpuMs, 0.99);
    report.add("flood", label + ": sent datagrams/s (Hellos/s)",
               fixed(flooder.achieved(), 0) + " (" + fixed(flooder.achievedHellos(), 0) + ")");
    report.addTimed("flood", label + ": room update CPU p99 / max",
                    fixed(p99, 2) + " / " + fixed(percentile(room.updateCpuMs, 1.0), 2) + " ms",
                    "< 8.33 ms", p99 < 8.33);
    report.add("flood", label + ": room update wall p99 / max",
               fixed(percentile(room.updateMs, 0.99), 2) + " / " +
                   fixed(percentile(room.updateMs, 1.0), 2) + " ms");
    report.add(
        "flood", label + ": challenge table full",
        fixed(room.seconds > 0 ? 100 * room.fullSeconds / room.seconds : 0, 0) + " % of the time");
    reportPlayers(report, label, attempts, players, judged);
}

// A casual pool of an in-process host: its players and newcomers sign in over TLS.
struct PoolTarget {
    HostFolder folder;
    std::unique_ptr<host::Host> host;
    int nextAccount = 0;
    std::future<Fields> login;
    const std::string password = "flood-password-1";

    PoolTarget() {
        folder.set("duel_port", "0");
        folder.set("ranked_port", "0");
        host = std::make_unique<host::Host>(folder.dir, host::HostTweaks{true, true, true});
        const std::string hash = host::hashPassword(password, host::HashCost{64, 1, 1});
        for (int k = 1; k <= 64; ++k) {
            int64_t id = 0;
            const std::string name = "Flood" + std::to_string(k);
            host->storage().createAccount(name, name + "@example.org", hash, 1, id);
            host->storage().completeVerification(id, hash);
        }
    }

    // Starts a login, or connects the player once its login has come back.
    bool arrive(Player& player) {
        if (!login.valid()) {
            // The room's players are Flood1 to Flood4; newcomers, who leave again, take turns
            // with the other accounts.
            const int k =
                nextAccount < roomPlayers ? ++nextAccount : roomPlayers + 1 + nextAccount++ % 60;
            login = std::async(std::launch::async, [this, k] {
                return ask(host->accountsPort(), folder.pin,
                           {"login", "Flood" + std::to_string(k), password}, loopback(7, k), 20);
            });
            return false;
        }
        if (login.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
        Fields reply = login.get();
        if (reply.size() != 3 || reply[0] != "AUTHENTICATED") return false;
        player.connect(host->roomPort("casual"), reply[2], std::stoull(reply[1]), false);
        return true;
    }
};

void floodPool(const Plan& plan, Report& report, int& seed) {
    PoolTarget target;
    std::vector<Player> players;
    for (int k = 0; k < roomPlayers; ++k)
        players.emplace_back("Player" + std::to_string(k + 1), 400 + k);
    for (Player& p : players)
        for (int wait = 0; wait < 2000 && !target.arrive(p); ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Attempts settle;
    const Arrival none = [](Player&) { return false; };
    playPhase(players, none, 4, settle, seed);
    target.host->clearRoomTimes();
    Attempts attempts;
    const Arrival arrive = [&target](Player& p) { return target.arrive(p); };
    const double phase = std::max(12.0, plan.floodSeconds);
    Flooder flooder(target.host->roomPort("casual"), datagramRate * 10, handshakeRate * 10, true);
    playPhase(players, arrive, phase, attempts, seed);
    const host::PoolReport pool = target.host->report().pools.at(0);
    const std::string label = "pool 10x";
    report.add("flood", label + ": sent datagrams/s (Hellos/s)",
               fixed(flooder.achieved(), 0) + " (" + fixed(flooder.achievedHellos(), 0) + ")");
    report.add("flood", label + ": dropped by the pool (unknown tickets)",
               std::to_string(pool.drops.unknownSender + pool.drops.unknownTicket) + " (" +
                   std::to_string(pool.drops.unknownTicket) + ")");
    report.addTimed("flood", label + ": room update wall p99", fixed(pool.updateP99Ms, 2) + " ms",
                    "< 8.33 ms", pool.updateP99Ms < 8.33);
    reportPlayers(report, label, attempts, players, true);
}

}  // namespace

void runFlood(const Plan& plan, Report& report) {
    net::ServerOptions options;
    options.port = 0;
    options.bindAddress = "127.0.0.1";
    options.joinKey = joinKey;
    options.battleRules = BattleRules::FreeForAll;
    options.cpuOpponents = true;
    options.seed = 5;
    int seed = 900;
    {
        RoomThread room(options);
        std::vector<Player> players;
        for (int k = 0; k < roomPlayers; ++k)
            players.emplace_back("Player" + std::to_string(k + 1), 300 + k);
        for (Player& p : players)
            p.connect(room.port(), joinKey, 0, false);
        const Arrival byKey = [&room](Player& p) {
            p.connect(room.port(), joinKey, 0, false);
            return true;
        };
        Attempts settle;
        playPhase(players, byKey, 4, settle, seed);
        room.take();

        const double phase = std::max(12.0, plan.floodSeconds);
        for (int multiple : {1, 10}) {
            Attempts attempts;
            RoomFigures figures;
            {
                Flooder flooder(room.port(), datagramRate * multiple, handshakeRate * multiple);
                playPhase(players, byKey, phase, attempts, seed);
                figures = room.take();
                reportPhase(report, multiple == 1 ? "gates' rate" : "10x rate", figures, flooder,
                            attempts, players, multiple == 1);
            }
        }
    }
    floodPool(plan, report, seed);
}

}  // namespace vs3::stress
