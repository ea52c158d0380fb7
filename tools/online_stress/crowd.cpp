// Crowd: hundreds of lightweight players beside the real `vs3-server run`. Each signs in over
// TLS, does the real handshake, sends its inputs at 60 Hz and follows the acknowledgements in
// the snapshots, but draws and predicts nothing, so hundreds fit beside the host. Casual, duel
// and ranked players fill the three pools; at the end everyone leaves and the pools must
// shrink back to one room each.
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <span>
#include <sstream>
#include <thread>

#include "host/accounts/passwords.hpp"
#include "host/ops/control_socket.hpp"
#include "host/storage/storage.hpp"
#include "net/keys.hpp"
#include "net/replication.hpp"
#include "net/socket.hpp"
#include "platform/tcp.hpp"
#include "stress.hpp"
#include "support/rhythm_pilot.hpp"

namespace vs3::stress {

namespace {

const std::string password = "crowd-password-1";
const std::string queueText = "RANKED QUEUED - WAITING FOR NEXT AVAILABLE MATCH";
// Hello and Auth payloads are padded with zeros to this many bytes.
constexpr size_t handshakePayload = 128;
// At most this many pending inputs go into one Input message, and the count is written as a single
// byte.
constexpr size_t inputsPerMessage = 32;
// New ticks stop being queued at 240 unacknowledged ones. At two ticks per send and 60 sends a
// second, that is 2 s of inputs.
constexpr size_t maxPending = 240;
constexpr int playerThreads = 2;
constexpr int loginThreads = 6;

// The pool picks the login command and the UDP port a player is sent to.
enum class Pool { Casual, Duel, Ranked };

// Reads a big-endian u32, so bytes 00 00 01 02 give 258. The caller must ensure that at + 4 does
// not exceed the size.
uint32_t readU32(const net::bytes& data, size_t at) {
    return static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
           static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
}

// What the players' threads share with the scenario.
struct Phase {
    // Set by the scenario and read by each play thread on every pass. Players add to their window
    // figures only while this is true.
    std::atomic<bool> counting{false};
    // Once true, each player sends its Leave on the next pass and then stops ticking and
    // receiving.
    std::atomic<bool> leaving{false};
    std::atomic<bool> done{false};
};

// One player. The login fields are written by a login thread; everything else belongs to the one
// play thread that owns the player.
struct CrowdPlayer {
    std::string name;
    Pool pool = Pool::Casual;
    // Numeric IPv4 source address, turned to text to bind this player's socket to its own loopback
    // address.
    uint32_t source = 0;
    // Set by a login thread before `ready`.
    std::atomic<int> ready{0};  // 0 waiting, 1 signed in, -1 the login failed
    // Taken from the login reply; start() derives the root key from it.
    std::string joinKey;
    // Login ticket, carried in Hello, Auth, QueuePoll and a queued player's Leave.
    uint64_t ticket = 0;
    // UDP port of the player's pool. A ranked login may name its own port in the reply.
    unsigned port = 0;
    double signedInAt = -1;

    net::Socket socket;
    net::Address server;
    // root is derived from the join key; key is the session key, set once a challenge is verified
    // and used to seal and unseal.
    net::Key root{}, key{};
    // Random token sent in Hello; a Challenge counts only if it echoes this value.
    uint64_t nonce = 0;
    // The first 40 bytes of a verified Challenge. While empty, sealed datagrams are dropped and
    // Hellos are repeated.
    net::bytes challenge;
    // Zero until a Welcome arrives, and zeroed again when the player is queued.
    uint64_t session = 0;
    int seat = -1;
    bool started = false, queued = false, left = false;
    // revision stays 0 until a Map arrives, and inputs wait for it. inputSequence numbers the
    // ticks and restarts on a new map or session. sendSequence grows with each message, Hello and
    // Auth included.
    uint32_t revision = 0, inputSequence = 0, sendSequence = 0;
    // As the game's client: ticks only while the newest snapshot shows the match running and
    // this seat placed, so nothing piles up while the server takes no inputs.
    bool playing = false;
    // Unacknowledged ticks as (sequence, packed input), oldest first. Snapshots trim it by their
    // acknowledged sequence.
    std::deque<std::pair<uint32_t, uint8_t>> pending;
    net::Reassembly reassembly;
    // Times in seconds on the clock from seconds().
    double nextHello = 0, nextInput = 0, nextPoll = 0, lastHeard = 0, challengeAt = 0;
    // Time of the first Welcome or queue notice, or -1 until then. Sign-in waits on this value.
    double welcomedAt = -1;
    // Once non-empty, the player neither ticks nor receives again.
    std::string error;
    // Receive buffer reused for every datagram; handleChallenge reads the current contents.
    net::bytes buffer;

    // Figures inside the measured window.
    uint64_t pairs = 0;
    // Total time between consecutive snapshots of the same map, so pairs / synced gives snapshots
    // per second.
    double synced = 0;
    double lastSnapshotAt = -1;
    uint32_t lastSnapshotRevision = 0, lastTick = 0, lastAcked = 0;
    // skipped counts acknowledgement advances beyond the ticks the room ran. ticks adds up those
    // ticks.
    uint64_t skipped = 0, ticks = 0, bytesIn = 0, bytesOut = 0;

    // Binds to this player's own loopback source on a free port and resolves the pool's port. On
    // failure the player is marked with an error and never ticks. Setting nextHello to now makes
    // the next tick send a Hello at once.
    void start(double now) {
        started = true;
        if (!socket.bind(0, platform::ipv4Text(source)) ||
            !net::Socket::resolve("127.0.0.1", port, server)) {
            error = "socket";
            return;
        }
        root = net::rootKey(joinKey);
        nonce = net::randomToken();
        nextHello = now;
        lastHeard = now;
    }

    // Bytes sent count only inside the measured window.
    void send(const net::bytes& datagram, bool counting) {
        socket.send(server, datagram);
        if (counting) bytesOut += datagram.size();
    }

    // Splits the payload into packets that all share one new send sequence, and seals each with
    // the session key.
    void transmit(net::Kind kind, uint64_t inSession, const net::bytes& payload, bool counting) {
        for (const net::bytes& d : net::packets({kind, inSession, ++sendSequence, payload}))
            send(net::seal(d, key, net::clientLabel), counting);
    }

    // Goes unsealed because no session key exists yet. It carries the nonce and then the ticket,
    // and only the first packet is sent.
    void hello(bool counting) {
        net::Writer w;
        w.u64(nonce);
        w.u64(ticket);
        w.data.resize(handshakePayload, 0);
        send(net::packets({net::Kind::Hello, 0, ++sendSequence, w.data}).front(), counting);
    }

    // Proves the session key: challenge bytes, then their MAC under authLabel, then the ticket,
    // padded like Hello.
    void auth(bool counting) {
        net::Writer w;
        w.data = challenge;
        const net::Key proof = net::mac(key, net::authLabel, challenge);
        w.data.insert(w.data.end(), proof.begin(), proof.end());
        w.u64(ticket);
        w.data.resize(handshakePayload, 0);
        send(net::packets({net::Kind::Auth, 0, ++sendSequence, w.data}).front(), counting);
    }

    // Two new ticks (when playing), then the oldest unacknowledged ones, as the game's client.
    void sendInputs(bool counting) {
        // Adds at most two ticks per call, and none while not playing. With 239 pending, only one
        // is added.
        for (int k = 0; k < 2 && playing && pending.size() < maxPending; ++k) {
            ++inputSequence;
            pending.emplace_back(inputSequence, net::pack(test::rhythmInput(seat, inputSequence)));
        }
        net::Writer w;
        w.u32(revision);
        // The 32 oldest pending ticks are resent every time until acknowledged. With 50 pending,
        // only entries 1 to 32 go out.
        const size_t n = std::min(pending.size(), inputsPerMessage);
        w.u8(static_cast<uint8_t>(n));
        for (size_t k = 0; k < n; ++k) {
            w.u32(pending[k].first);
            w.u8(pending[k].second);
        }
        w.u8(0);
        transmit(net::Kind::Input, session, w.data, counting);
    }

    // Runs once per player, and only for a player that started without error. A seated player
    // sends three copies inside its session with the map revision. A queued one sends three copies
    // outside any session, naming ticket and nonce. A player that is neither sends nothing but is
    // still marked left. None of these bytes are counted.
    void leave() {
        if (left || !started || !error.empty()) return;
        left = true;
        for (int copy = 0; copy < 3; ++copy) {
            if (session != 0 && seat >= 0) {
                net::Writer w;
                w.u32(revision);
                transmit(net::Kind::Leave, session, w.data, false);
            } else if (queued) {
                net::Writer w;
                w.u64(ticket);
                w.u64(nonce);
                transmit(net::Kind::Leave, 0, w.data, false);
            }
        }
    }

    // Each call advances the handshake state. Without a challenge, Hello is sent every 0.5 s. With
    // one but no Welcome or queue, Auth is sent every 0.5 s. A queued player polls every second.
    // Inputs start once both a session and a map revision exist.
    void tick(double now, bool counting) {
        if (!started || !error.empty() || left) return;
        if (challenge.empty()) {
            if (now >= nextHello) {
                hello(counting);
                nextHello = now + 0.5;
            }
        } else if (session == 0 && !queued && now >= nextHello) {
            // An unanswered Auth is repeated; a challenge that got nowhere starts over.
            if (now - challengeAt > 3) {
                // Clearing makes the next due tick send a Hello and lets handleChallenge accept a
                // fresh challenge.
                challenge.clear();
            } else {
                auth(counting);
            }
            nextHello = now + 0.5;
        }
        if (queued && now >= nextPoll) {
            net::Writer w;
            w.u64(ticket);
            w.u64(nonce);
            transmit(net::Kind::QueuePoll, 0, w.data, counting);
            nextPoll = now + 1;
        }
        if (session != 0 && revision != 0 && now >= nextInput) {
            sendInputs(counting);
            // Keeps a 60 Hz cadence but never trails now by more than 0.1 s. After a 1 s stall,
            // about six catch-up sends follow, not sixty.
            nextInput = std::max(nextInput + 1.0 / 60, now - 0.1);
        }
        // lastHeard moves only on accepted sealed messages or a verified challenge, so 8 s without
        // either ends the player.
        if (now - lastHeard > 8) error = "SERVER SILENT FOR 8 S";
    }

    // Drains the socket. Received bytes are counted before any filtering.
    void receive(double now, bool counting) {
        net::Address from;
        while (socket.receive(from, buffer)) {
            if (counting) bytesIn += buffer.size();
            // Byte 5 of the header holds the kind. Challenges arrive unsealed, so they are checked
            // before unsealing.
            if (from != server || buffer.size() < net::headerSize) continue;
            if (buffer[5] == static_cast<uint8_t>(net::Kind::Challenge)) {
                handleChallenge(now, counting);
                continue;
            }
            // Sealed traffic is dropped until a challenge has produced the session key.
            if (challenge.empty() || !net::unseal(buffer, key, net::serverLabel)) continue;
            net::Message m;
            if (!reassembly.accept(buffer, now, m)) continue;
            lastHeard = now;
            handle(m, now, counting);
        }
    }

    // Accepts only the first valid challenge, and only before a session exists. The 72-byte
    // payload starts with the nonce; its first 40 bytes are the challenge and the last 32 must be
    // their MAC under the root key. Anything else is ignored silently, and Hello retries continue.
    void handleChallenge(double now, bool counting) {
        if (!challenge.empty() || session != 0) return;
        net::Reassembly single;
        net::Message m;
        if (!single.accept(buffer, now, m) || m.payload.size() != 72) return;
        net::Reader r(m.payload);
        if (r.u64() != nonce) return;
        net::bytes bytes40(m.payload.begin(), m.payload.begin() + 40);
        const net::Key expected = net::mac(root, net::challengeLabel, bytes40);
        if (!net::sameSecret(expected, std::span<const uint8_t>(m.payload).subspan(40))) return;
        challenge = std::move(bytes40);
        key = net::sessionKey(root, challenge);
        challengeAt = lastHeard = now;
        auth(counting);
        // If this Auth goes unanswered, tick repeats it in 0.5 s.
        nextHello = now + 0.5;
    }

    void handle(const net::Message& m, double now, bool counting) {
        const net::bytes& p = m.payload;
        switch (m.kind) {
            case net::Kind::Welcome:
                // A Welcome payload is exactly 10 bytes, with the seat at byte 8.
                if (p.size() != 10) return;
                // A Welcome for a new session drops old inputs. A repeated Welcome for the same
                // session keeps them.
                if (m.session != session) {
                    pending.clear();
                    inputSequence = 0;
                    playing = false;
                }
                session = m.session;
                seat = p[8];
                queued = false;
                if (welcomedAt < 0) welcomedAt = now;
                return;
            // Skips the leading u64, then reads the text. Only the exact queue text makes the
            // player queued. Any other text becomes the player's error if it has no session or the
            // notice names its session.
            case net::Kind::Notice: {
                net::Reader r(p);
                r.u64();
                const std::string text = r.str();
                if (text == queueText) {
                    queued = true;
                    session = 0;
                    seat = -1;
                    pending.clear();
                    if (welcomedAt < 0) welcomedAt = now;
                } else if (session == 0 || m.session == session) {
                    error = text;
                }
                return;
            }
            case net::Kind::Map: {
                if (m.session != session || p.size() < 4) return;
                const uint32_t fresh = readU32(p, 0);
                // Only a newer revision restarts the inputs. playing stays false until a snapshot
                // shows the match running.
                if (fresh <= revision) return;
                revision = fresh;
                inputSequence = 0;
                pending.clear();
                playing = false;
                nextInput = now;  // confirms the map at once
                return;
            }
            case net::Kind::Snapshot:
                // Needs the three u32 fields here; snapshot() itself needs 15 bytes.
                if (m.session == session && p.size() >= 12) snapshot(p, now, counting);
                return;
            default:
                return;
        }
    }

    // Counts a pair only for consecutive snapshots of the same map. If lastTick is 100 and tickNow
    // 104, then elapsed is 4. If lastAcked is 90 and acked 97, the advance is 7, so 3 ticks were
    // skipped.
    void snapshot(const net::bytes& p, double now, bool counting) {
        const uint32_t rev = readU32(p, 0), tickNow = readU32(p, 4), acked = readU32(p, 8);
        if (rev != revision || p.size() < 15) return;
        const bool sameMap = lastSnapshotAt >= 0 && rev == lastSnapshotRevision;
        if (sameMap && tickNow <= lastTick) return;  // late or repeated
        if (sameMap && counting) {
            ++pairs;
            synced += now - lastSnapshotAt;
            const uint32_t elapsed = tickNow - lastTick;
            ticks += elapsed;
            // An acknowledgement that went backwards adds nothing, which avoids unsigned
            // underflow.
            if (acked >= lastAcked && acked - lastAcked > elapsed)
                skipped += acked - lastAcked - elapsed;
        }
        // serverPhase at 12 (2 = running), waitingSeats at 14.
        const bool waiting = seat >= 0 && seat < 8 && (p[14] >> seat & 1) != 0;
        // Byte 14 is a bitmask over seats 0 to 7; a seat of 8 or more is never treated as waiting.
        playing = p[12] == 2 && !waiting;
        if (waiting) pending.clear();
        lastSnapshotAt = now;
        lastSnapshotRevision = rev;
        lastTick = tickNow;
        lastAcked = acked;
        // Acknowledged ticks leave the queue; acked covers every sequence up to it.
        while (!pending.empty() && pending.front().first <= acked)
            pending.pop_front();
    }
};

// The players of one thread: their sockets polled together, each ticked every millisecond.
void playLoop(std::vector<CrowdPlayer*> players, Phase& phase) {
    std::vector<pollfd> fds;
    std::vector<CrowdPlayer*> polled;
    // Each pass starts players whose login succeeded, sends Leave when leaving, ticks everyone and
    // then receives. All socket use stays on this thread.
    while (!phase.done) {
        const double now = seconds();
        const bool counting = phase.counting;
        fds.clear();
        polled.clear();
        for (CrowdPlayer* p : players) {
            // ready is set last by the login thread, so the ticket, key and port are already
            // written when this reads 1.
            if (!p->started && p->ready == 1) p->start(now);
            if (phase.leaving) p->leave();
            p->tick(now, counting);
        }
        // Receive whatever arrived; wait at most a millisecond for more.
        for (CrowdPlayer* p : players)
            if (p->started && p->error.empty() && !p->left) p->receive(now, counting);
        // 800 µs pause between passes.
        std::this_thread::sleep_for(std::chrono::microseconds(800));
    }
}

// Asks the host over its control socket, sending "figures clear" when clear is set. It reads
// whitespace-separated name and value pairs, and a repeated name keeps its last value.
std::map<std::string, std::string> figures(const std::string& dir, bool clear) {
    std::map<std::string, std::string> out;
    std::istringstream in(host::askHost(dir, clear ? "figures clear" : "figures"));
    for (std::string name, value; in >> name >> value;)
        out[name] = value;
    return out;
}

// Returns -1 for a missing figure, and 0 for text that is not a number.
int number(const std::map<std::string, std::string>& f, const std::string& name) {
    auto found = f.find(name);
    return found == f.end() ? -1 : std::atoi(found->second.c_str());
}

double decimal(const std::map<std::string, std::string>& f, const std::string& name) {
    auto found = f.find(name);
    return found == f.end() ? -1 : std::atof(found->second.c_str());
}

// Rereads the whole server log on every call, looking for the start line.
bool hostStarted(const std::string& dir) {
    std::ifstream in(dir + "/server.log");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    return text.find("vs3-server started") != std::string::npos;
}

}  // namespace

void runCrowd(const Plan& plan, const std::string& serverProgram, Report& report) {
    const int total = plan.crowdPlayers;
    // Duel gets a fifth rounded down to even, ranked a fifth, and casual the rest. For 55 players
    // that gives 10 duel, 11 ranked and 34 casual.
    const int duel = (total / 5) & ~1;
    const int ranked = total / 5;
    const int casual = total - duel - ranked;

    HostFolder folder;
    const unsigned accounts = freeTcpPort();
    unsigned ports[3] = {freeUdpPort(), 0, 0};
    // Redraws each UDP port until it differs from the earlier ones.
    for (int k = 1; k < 3; ++k)
        do
            ports[k] = freeUdpPort();
        while (std::count(ports, ports + k, ports[k]) > 0);
    // Minimal argon2 cost keeps logins fast. Room limits get four spare rooms per pool: for 103
    // players that is 63/8+4 = 11 casual, 20/2+4 = 14 duel and 20/8+4 = 6 ranked.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"bind_address", "127.0.0.1"},
             {"metrics_address", "off"},
             {"accounts_port", std::to_string(accounts)},
             {"casual_port", std::to_string(ports[0])},
             {"duel_port", std::to_string(ports[1])},
             {"ranked_port", std::to_string(ports[2])},
             {"argon2_memory_kib", "8"},
             {"argon2_passes", "1"},
             {"max_players", std::to_string(total + 16)},
             {"casual_rooms", std::to_string(casual / 8 + 4)},
             {"duel_rooms", std::to_string(duel / 2 + 4)},
             {"ranked_rooms", std::to_string(ranked / 8 + 4)},
             {"ranked_fill_seconds", "5"},
             {"empty_room_seconds", std::to_string(std::lround(plan.crowdEmptyRoom))}})
        folder.set(key, value);

    std::vector<std::unique_ptr<CrowdPlayer>> players;
    {
        // Accounts are created and verified directly in storage, and storage is closed at the end
        // of the block, before the host starts.
        host::Storage storage(folder.dir + "/accounts.db");
        const std::string hash = host::hashPassword(password, host::HashCost{64, 1, 1});
        for (int k = 0; k < total; ++k) {
            auto p = std::make_unique<CrowdPlayer>();
            p->pool = k < casual ? Pool::Casual : k < casual + duel ? Pool::Duel : Pool::Ranked;
            p->name = "Crowd" + std::to_string(k + 1);
            // 250 players per loopback block: player 260 gets loopback(9, 11).
            p->source = loopback(8 + k / 250, k % 250 + 1);
            int64_t id = 0;
            storage.createAccount(p->name, p->name + "@example.org", hash, 1, id);
            storage.completeVerification(id, hash);
            players.push_back(std::move(p));
        }
    }

    Child server({serverProgram, "run", folder.dir}, folder.root + "/run.log");
    // Waits up to 3000 × 10 ms = 30 s for the start line, stopping early if the host exits.
    for (int k = 0; k < 3000 && !hostStarted(folder.dir) && server.running(); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!hostStarted(folder.dir)) {
        report.add("crowd", "host started", "no", "yes", false);
        return;
    }

    // Logins: a few threads, each player once (and again after a failed exchange).
    const double start = seconds();
    // Shared counter: each thread takes the next index, so each player is handled by exactly one
    // login thread.
    std::atomic<size_t> nextLogin{0};
    std::vector<std::thread> logins;
    for (int t = 0; t < loginThreads; ++t)
        logins.emplace_back([&] {
            for (size_t k = nextLogin++; k < players.size(); k = nextLogin++) {
                CrowdPlayer& p = *players[k];
                const bool isRanked = p.pool == Pool::Ranked;
                // Up to three attempts. A reply counts only when it starts with AUTHENTICATED and
                // has at least three fields.
                for (int attempt = 0; attempt < 3; ++attempt) {
                    Fields reply = ask(accounts, folder.pin,
                                       {isRanked ? "ranked-login" : "login", p.name, password},
                                       p.source, 20 * plan.patience);
                    if (reply.size() < 3 || reply[0] != "AUTHENTICATED") continue;
                    p.ticket = std::stoull(reply[1]);
                    p.joinKey = reply[2];
                    // A ranked reply's fourth field gives its port; otherwise duel uses ports[1],
                    // and casual (or ranked without a fourth field) uses ports[0].
                    p.port = isRanked && reply.size() == 4
                                 ? static_cast<unsigned>(std::stoul(reply[3]))
                                 : ports[p.pool == Pool::Duel ? 1 : 0];
                    p.signedInAt = seconds();
                    p.ready = 1;
                    break;
                }
                // After three failed attempts the player is marked -1, which counts as settled for
                // sign-in and is reported as an error.
                if (p.ready != 1) p.ready = -1;
            }
        });

    Phase phase;
    std::vector<std::thread> loops;
    for (int t = 0; t < playerThreads; ++t) {
        std::vector<CrowdPlayer*> mine;
        // Round-robin: player k goes to thread k % playerThreads.
        for (size_t k = static_cast<size_t>(t); k < players.size(); k += playerThreads)
            mine.push_back(players[k].get());
        loops.emplace_back(playLoop, mine, std::ref(phase));
    }

    // Everyone signed in and welcomed (seated or queued), or the limit.
    auto welcomed = [&] {
        // A player is settled once its login failed, it hit an error or it was welcomed.
        return std::all_of(players.begin(), players.end(), [](const auto& p) {
            return p->ready == -1 || !p->error.empty() || p->welcomedAt >= 0;
        });
    };
    // The limit is at least 90 s scaled by patience. With crowdSignIn 30 and patience 1, it is
    // max(60, 90) = 90 s.
    const double signInLimit = start + std::max(plan.crowdSignIn * 2, 90.0) * plan.patience;
    while (!welcomed() && seconds() < signInLimit)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Each login thread ends on its own, since every player is tried at most three times.
    for (std::thread& t : logins)
        t.join();
    double lastWelcome = 0;
    int signedIn = 0;
    for (const auto& p : players)
        if (p->welcomedAt >= 0) {
            ++signedIn;
            lastWelcome = std::max(lastWelcome, p->welcomedAt - start);
        }

    // Warm up, then measure.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // Clears the host's figures as the window opens; atStart is used only for the room counts.
    std::map<std::string, std::string> atStart = figures(folder.dir, true);
    const double cpuBefore = processCpuSeconds(server.pid());
    const double toolCpuBefore = processCpuSeconds();
    const double windowStart = seconds();
    // Play threads read this on their next pass and start adding to their counts.
    phase.counting = true;
    long peakRss = 0;
    const long startRss = residentKib(server.pid());
    // Samples the host's resident size once a second for the peak.
    while (seconds() < windowStart + plan.crowdSeconds) {
        peakRss = std::max(peakRss, residentKib(server.pid()));
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    phase.counting = false;
    const double window = seconds() - windowStart;
    const double hostCpu = processCpuSeconds(server.pid()) - cpuBefore;
    const double toolCpu = processCpuSeconds() - toolCpuBefore;
    std::map<std::string, std::string> atEnd = figures(folder.dir, false);

    // Everyone leaves; the pools shrink back to one room each.
    phase.leaving = true;
    const double left = seconds();
    std::map<std::string, std::string> after;
    auto shrunk = [&] {
        return number(after, "casual_rooms") == 1 && number(after, "duel_rooms") == 1 &&
               number(after, "ranked_rooms") == 1;
    };
    // Polls every 500 ms until each pool reports one room, or for at most the empty-room delay
    // plus 30 s.
    while (seconds() < left + plan.crowdEmptyRoom + 30) {
        after = figures(folder.dir, false);
        if (shrunk()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    const double shrinkSeconds = seconds() - left;
    phase.done = true;
    // Joined after the shrink wait, so play threads stay alive while the pools empty.
    for (std::thread& t : loops)
        t.join();
    server.terminate();

    // The players' figures.
    double lowest = 1e9, highest = 0;
    // These totals cover every player, measured or not.
    uint64_t skipped = 0, ticks = 0, bytesIn = 0, bytesOut = 0;
    int measured = 0;
    std::vector<std::string> errors;
    for (const auto& p : players) {
        if (!p->error.empty()) errors.push_back(p->name + ": " + p->error);
        if (p->ready == -1) errors.push_back(p->name + ": login failed");
        skipped += p->skipped;
        ticks += p->ticks;
        bytesIn += p->bytesIn;
        bytesOut += p->bytesOut;
        // Players with less than a fifth of the window in snapshot pairs are left out of the rate.
        // In a 60 s window, 12 s are needed.
        if (p->synced < window * 0.2) continue;  // ranked players waiting for a match
        ++measured;
        const double rate = static_cast<double>(p->pairs) / p->synced;
        lowest = std::min(lowest, rate);
        highest = std::max(highest, rate);
    }

    report.add(
        "crowd", "players casual / duel / ranked",
        std::to_string(casual) + " / " + std::to_string(duel) + " / " + std::to_string(ranked));
    report.addTimed("crowd", "signed in and welcomed, slowest",
                    std::to_string(signedIn) + " of " + std::to_string(total) + ", " +
                        fixed(lastWelcome, 1) + " s",
                    "all, < " + fixed(plan.crowdSignIn, 0) + " s",
                    signedIn == total && lastWelcome < plan.crowdSignIn);
    report.add("crowd", "rooms casual / duel / ranked while playing",
               std::to_string(number(atStart, "casual_rooms")) + " / " +
                   std::to_string(number(atStart, "duel_rooms")) + " / " +
                   std::to_string(number(atStart, "ranked_rooms")));
    report.add("crowd", "seconds played", fixed(window, 0));
    // The rate passes only if every measured player got 27 to 33 snapshots per second.
    const bool rates = measured > 0 && lowest >= 27 && highest <= 33;
    report.addTimed("crowd", "snapshots per second, lowest / highest player",
                    measured ? fixed(lowest, 1) + " / " + fixed(highest, 1) + " (" +
                                   std::to_string(measured) + " players)"
                             : "none",
                    "27 to 33", rates);
    report.add("crowd", "input ticks the rooms ran", std::to_string(ticks));
    report.addTimed("crowd", "input ticks skipped by a room", std::to_string(skipped), "0",
                    skipped == 0);
    const double p99 = decimal(atEnd, "update_p99_ms");
    report.addTimed("crowd", "room update p99 (started late p99)",
                    fixed(p99, 2) + " ms (" + fixed(decimal(atEnd, "late_p99_ms"), 2) + " ms)",
                    "< 8.33 ms", p99 >= 0 && p99 < 8.33);
    report.add("crowd", "room threads (stand-ins included)",
               std::to_string(number(atEnd, "room_threads")));
    std::string firstError =
        errors.empty() ? "0" : std::to_string(errors.size()) + " (" + errors.front() + ")";
    report.addTimed("crowd", "player errors", firstError, "0", errors.empty());
    report.add("crowd", "host resident size: signed in / peak",
               fixed(startRss / 1024.0, 1) + " / " + fixed(peakRss / 1024.0, 1) + " MiB");
    report.add("crowd", "host CPU (tool CPU), % of one core",
               fixed(100 * hostCpu / window, 0) + " (" + fixed(100 * toolCpu / window, 0) + ")");
    // Divides by all players over the window, including any that never signed in.
    const double perPlayer = static_cast<double>(total) * window;
    report.add("crowd", "bytes/s per player down / up",
               fixed(static_cast<double>(bytesIn) / perPlayer, 0) + " / " +
                   fixed(static_cast<double>(bytesOut) / perPlayer, 0));
    // Any missing drop counter adds -1 to the sum.
    report.add("crowd", "datagrams the pools dropped",
               std::to_string(number(atEnd, "casual_dropped") + number(atEnd, "duel_dropped") +
                              number(atEnd, "ranked_dropped")));
    // shrunk() judges the last figures read in the wait loop.
    report.add("crowd", "one room per pool again after all left",
               shrunk() ? "after " + fixed(shrinkSeconds, 0) + " s"
                        : std::to_string(number(after, "casual_rooms")) + " / " +
                              std::to_string(number(after, "duel_rooms")) + " / " +
                              std::to_string(number(after, "ranked_rooms")) + " rooms",
               "yes", shrunk());
    report.add("crowd", "host exit status after SIGTERM", std::to_string(server.exitStatus()), "0",
               server.exitStatus() == 0);
    // At most five player errors are written out as notes.
    for (size_t k = 0; k < errors.size() && k < 5; ++k)
        report.note("crowd: " + errors[k]);
}

}  // namespace vs3::stress
