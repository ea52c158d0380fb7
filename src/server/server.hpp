#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "game/replay_recorder.hpp"
#include "net/codec.hpp"
#include "net/keys.hpp"
#include "net/rate.hpp"
#include "net/socket.hpp"
#include "server/ranked.hpp"
#include "server/tickets.hpp"

namespace vs3::net {

// Datagrams through the server's owner instead of a socket of its own: a room pool reads its
// kind's one port and hands each room what belongs to it, and every room sends through it.
struct DatagramLink {
    // The next datagram for this server; false when none is waiting.
    std::function<bool(Address& from, bytes& datagram)> receive;
    std::function<void(const Address& to, const bytes& datagram)> send;
};

struct ServerOptions {
    unsigned port = 34569;
    std::string bindAddress = "0.0.0.0";
    std::string joinKey;        // 64 hex digits; only without ticket table and hooks
    std::string customMapPath;  // empty = the built-in arena
    bool cpuOpponents = false;
    BattleRules battleRules = BattleRules::Duel;
    ArenaId arena = ArenaId::SitimusNova;
    uint32_t seed = 0;  // 0 = drawn from the random device
    std::shared_ptr<accounts::Tickets> tickets;
    std::shared_ptr<ranked::Hooks> hooks;
    std::array<CpuProfile, 8> cpuProfiles = builtinCpuProfiles();
    // With both functions set the server binds nothing and `port` only names the owner's port.
    DatagramLink link;
};

// The authoritative side of one room: one socket (or its owner's, through a DatagramLink), one
// Game, eight seats (and a queue in ranked play). The host calls update() in a loop on one
// thread; it never blocks.
class Server {
  public:
    struct Peer {
        std::string name;
        int64_t accountId = 0;
        bool cpuClient = false;
        bool pendingTakeover = false;
        bool awaitingJoinChoice = false;
        bool joinNextRound = false;
        uint32_t joinRevision = 0;
        bool connected = false;
        uint64_t ticket = 0;
        Key key{};
        bytes challenge;
        // The MAC of the Challenge that admitted this peer; it went out in the clear, and lets a
        // client that lost its Welcome and restarted its handshake be shown the same challenge.
        Key challengeProof{};
        Address address;
        uint64_t session = 0;
        uint64_t clientNonce = 0;
        double admittedAt = 0;
        double lastHeard = 0;
        double lastInputAt = 0;
        double nextMapSend = 0;
        std::vector<bytes> mapDatagrams;
        uint64_t mapSendIndex = 0;
        uint32_t ackedRevision = 0;
        uint32_t lastInputSequence = 0;
        uint32_t lastSequence = 0;
        std::map<uint32_t, InputState> inputs;
        InputState lastInput;
        uint32_t missedTicks = 0;

        Peer() = default;
        Peer(const Peer&) = default;
        Peer(Peer&&) = default;
        Peer& operator=(const Peer&) = default;
        Peer& operator=(Peer&&) = default;
        ~Peer() { wipe(key); }
    };

    struct Challenge {
        Address address;
        uint64_t clientNonce = 0;
        uint64_t ticket = 0;
        Key key{};
        net::bytes bytes;
        Key sessionKey{};
        double created = 0;

        Challenge() = default;
        Challenge(const Challenge&) = default;
        Challenge(Challenge&&) = default;
        Challenge& operator=(const Challenge&) = default;
        Challenge& operator=(Challenge&&) = default;
        ~Challenge() {
            wipe(key);
            wipe(sessionKey);
        }
    };

    // What this server received and dropped before any game logic saw it, and handshakes; the
    // host's metrics read them.
    struct Counters {
        uint64_t received = 0;
        uint64_t gate = 0;                 // over its sender's rate
        uint64_t unknownSender = 0;        // from no seated or queued client, and no handshake
        uint64_t badSeal = 0;              // failed authentication
        uint64_t malformed = 0;            // wrong size, framing or contents
        uint64_t replayed = 0;             // a sequence number already seen (duplicates, replays)
        uint64_t handshakesStarted = 0;    // Hellos answered with a new challenge
        uint64_t handshakesCompleted = 0;  // clients seated or queued
    };

    static constexpr size_t maxChallenges = 128;
    static constexpr double challengeLife = 5.0;
    // Admissions through a derived challenge remembered so that their Auth is not replayed.
    static constexpr size_t maxSpentChallenges = 128;
    static constexpr size_t maxDatagramsPerUpdate = 256;
    static constexpr double silenceLimit = 8.0;
    static constexpr double tickTime = 1.0 / 120;
    static constexpr double snapshotInterval = 1.0 / 30;

    // What a client moving between rooms of one pool has seen of its old room: the new room
    // continues above these, so the client's sequence and map filters let its messages in.
    // `clock` is the old room's time, which may run apart from the new room's (an idle room's
    // clock runs slow): the peer's times are carried over by the difference.
    struct Continuity {
        uint32_t sendSequence = 0;
        uint32_t mapRevision = 0;
        double clock = 0;
    };

    // Throws std::invalid_argument or std::runtime_error for options it cannot serve.
    explicit Server(ServerOptions options);
    // As above with the clock's reading given; tests and tools drive time themselves.
    Server(ServerOptions options, double now);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // One pass of networking and simulation at net::now().
    void update();
    // One pass at a given monotonic time, never earlier than the previous one.
    void update(double now);
    // The room is closing: every seated and queued client, and every client part way through
    // its handshake, is told "SERVER CONNECTION LOST" in a Notice, so it ends at once instead of
    // after its silence time-out. Each call sends one copy; a host sends a few, a moment apart,
    // so that a lossy link still carries one. Seats and queue stay as they are.
    void goodbye();

    // Moving clients between rooms of a pool. A moved peer keeps its session, key, ticket and
    // sequence numbers; its ticket must move to the new room's table alongside.
    Continuity continuity() const { return {sendSequence, mapRevision, lastUpdate}; }
    // Takes every queued peer out (ranked play), oldest first, at most `count`.
    std::deque<Peer> takeQueue(size_t count);
    // Appends moved peers to the queue and tells each where it stands.
    void adoptQueue(std::deque<Peer> peers, Continuity from);
    // Takes the peer out of a seat, which becomes free (unranked play; a duel resets).
    Peer takeSeat(int seat);
    // Seats a moved peer at the lowest free seat, which a new map revision then starts from;
    // false (and nothing changed) when no seat is free or the peer's address already sits here.
    bool adoptSeat(Peer peer, Continuity from);

    // Read-only views for the host's log and for tests.
    unsigned port() const { return linked() ? options.port : socket.port(); }
    const Game& currentGame() const { return game; }
    const Peer& seat(int index) const { return seats.at(static_cast<size_t>(index)); }
    const std::deque<Peer>& waiting() const { return queue; }
    const ranked::Match& rankedMatch() const { return match; }
    uint32_t revision() const { return mapRevision; }
    uint32_t currentTick() const { return tick; }
    bool isRunning() const { return running; }
    size_t challengeCount() const { return challenges.size(); }
    int seatCount() const;
    const Counters& counters() const { return counters_; }
    // Why the last holder of a seat was let go ("left", "silent", ...), for the host's log.
    const std::string& departure(int index) const {
        return departures.at(static_cast<size_t>(index));
    }

  private:
    class AdmissionRejected;
    struct Staging;

    // Setup and helpers (server.cpp).
    bool rankedPlay() const { return options.hooks != nullptr; }
    bool plannerMode() const;
    bool duel() const { return options.battleRules == BattleRules::Duel; }
    bool humanSeat(int s) const;
    bool linked() const { return options.link.receive && options.link.send; }
    void transmit(const Address& to, const bytes& datagram);
    bool nextDatagram(Address& from, bytes& datagram);
    void continueFrom(Continuity from);
    void carryTimes(Peer& peer, const Continuity& from) const;
    void send(Peer& peer, Kind kind, const bytes& payload);
    void welcome(Peer& peer, int seat);
    void notice(Peer& peer, const std::string& text);
    void queueNotice(Peer& peer);
    void farewell(Peer& peer);
    void reject(const Challenge& challenge, const std::string& text);
    void reset();
    void clearSeat(int s, const char* reason);
    void releaseTicket(uint64_t ticket);
    bool ticketActive(uint64_t ticket);
    void checkTickets();
    void queueUpkeep(double t);
    void seatTimeouts(double t);
    void clearMapStream(Peer& peer);

    // Receiving (server_receive.cpp).
    void receive(double t);
    void handleDatagram(const Address& from, bytes& datagram, double t);
    bool handleQueued(const Address& from, uint8_t kind, const bytes& datagram, double t);
    void answerQueuePoll(Peer& peer, const Message& m, double t);
    bool queuedInput(Peer& peer, const Message& m);
    bool queuedLeave(const Peer& peer, const Message& m) const;
    void handleHandshake(const Address& from, uint8_t kind, const bytes& datagram, double t);
    void handleHello(const Address& from, uint64_t nonce, uint64_t ticket, double t);
    void answerDerived(const Address& from, uint64_t nonce, uint64_t ticket, double t);
    const Peer* findAdmitted(const Address& from, uint64_t nonce, uint64_t ticket) const;
    void sendChallenge(const Address& to, const bytes& challengeBytes, const Key& proof);
    void handleSeated(const Address& from, bytes& datagram, double t);
    void handleInput(int s, const bytes& payload, double t);
    void handleLeave(int s, const bytes& payload);

    // Admission (server_admission.cpp).
    void admit(const Address& from, const bytes& payload, double t);
    bool welcomeAgain(const Address& from, const bytes& challengeBytes, uint64_t ticket,
                      const Key& proof);
    void enqueue(Challenge& challenge, const accounts::SeatGrant& grant, double t);
    void seatClient(int s, Challenge& challenge, const accounts::SeatGrant* grant, double t);
    int freeSeat() const;

    // Challenges (server_challenges.cpp).
    std::optional<Challenge> derivedChallenge(const Address& from, uint64_t nonce, uint64_t ticket,
                                              int64_t slot) const;
    std::optional<Challenge> matchDerived(const Address& from, const bytes& challengeBytes,
                                          uint64_t ticket, double t);
    int64_t challengeSlot(double t) const;
    bool challengeKey(uint64_t ticket, Key& key) const;
    void forgetChallenge(const Challenge& challenge, double t);

    // The match loop (server_match.cpp).
    void directSeating(double t);
    int startCheck(double t);
    void streamMaps(double t);
    void placeTakeovers();
    void simulate(double t);
    std::array<InputState, 8> tickInputs(double t);
    InputState humanInput(Peer& peer, double t);
    void advanceRevision(double t);
    void broadcast(double t, int waitingPhase);

    // Ranked play (server_ranked.cpp).
    std::vector<ranked::MatchmakingEntrant> matchmakingEntrants(double t);
    void scheduleRanked(double t);
    bool directStart();
    void rankedDepartures(double t);
    void rankedPlacements(double t);
    void refillQueue();

    // Recording ranked matches (server_recording.cpp).
    void openArena();
    void beginRecording();
    void finishRecording(const std::string& id);

    ServerOptions options;
    std::deque<Peer> queue;
    std::vector<Challenge> challenges;
    // Keys the challenges answered while the table is full: they are derived from the
    // address, nonce, ticket and a time slot and checked on the Auth, so spoofed Hellos that
    // fill the table cannot lock a real client out.
    Key challengeSecret{};
    struct Spent {
        bytes challenge;
        double expires = 0;
    };
    std::deque<Spent> spentChallenges;
    Key serverKey{};
    Gate datagramGate;
    Gate handshakeGate;
    Socket socket;
    Game game;
    std::array<Peer, 8> seats;
    std::array<std::string, 8> departures;
    Counters counters_;
    uint32_t mapRevision = 1;
    uint32_t tick = 0;
    uint32_t sendSequence = 0;
    bool running = false;
    bool startedOnce = false;
    std::array<InputState, 8> cpuIntents{};
    std::array<double, 8> cpuThinkAt{};
    double lastSnapshot = 0;
    bytes mapPayload;
    double accumulator = 0;
    double lastUpdate = 0;
    ranked::Match match;
    double rankedStartAt = 0;
    double nextScheduleAt = 0;
    uint32_t rankedSeatCount = 0;
    bytes receiveBuffer;
    // A ranked match is recorded from the inputs applied to each seat, from how its arena was
    // opened: the engines and seat profiles just before, and the roster applied after.
    ReplayRecorder recorder;
    ReplayEngines openingEngines;
    std::array<int32_t, 8> openingProfiles{};
    ReplayRoster openingRoster = ReplayRoster::None;
    uint32_t openingRosterSeats = 0;
    std::vector<unsigned> openingRosterProfiles;
    std::string customMapText;
    uint8_t cpuCalls = 0;  // seats whose CPU pilot decided for the tick being stepped
};

}  // namespace vs3::net
