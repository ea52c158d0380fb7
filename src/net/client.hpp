#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "game/game.hpp"
#include "net/codec.hpp"
#include "net/keys.hpp"
#include "net/replication.hpp"
#include "net/socket.hpp"

namespace vs3::net {

// One input tick not yet acknowledged by the server.
struct PendingInput {
    uint32_t sequence = 0;
    InputState input;
};

// Seed of the private game of every client (and of the delegated clients' games). The server's
// map and snapshots replace everything the seed decides before it is used.
inline constexpr unsigned clientGameSeed = 0x56533301u;

// Figures about the own ship's corrections, for tools and tests.
struct ClientCounters {
    uint64_t appliedSnapshots = 0;
    // Corrections of 70 units or more to a live, running ship: the ship visibly jumps.
    uint64_t snaps = 0;
};

// The game's side of one online match: handshake, input ticks, snapshot reconciliation and the
// view written into the shell's Game. Single-threaded; never blocks; bad input never throws.
class Client {
  public:
    static constexpr double helloInterval = 0.5;
    static constexpr double challengeLifetime = 3.0;
    static constexpr double silenceLimit = 8.0;
    // Backstop for a handshake that drags on without a session while the server is heard;
    // an unanswered one ends earlier through the silence rule.
    static constexpr double handshakeLimit = 10.0;
    static constexpr int maxDatagramsPerUpdate = 512;
    static constexpr size_t maxPending = 240;
    static constexpr size_t inputsPerMessage = 32;
    static constexpr size_t historyLength = 30;
    static constexpr float snapDistance = 70;
    static constexpr float tickSeconds = 1.0f / 120.0f;
    static constexpr double inputInterval = 1.0 / 60.0;
    // Frames paced at 60 Hz jitter around 1/60 s; without this allowance every other frame of
    // a shade under 1/60 s would skip its Input message.
    static constexpr double inputIntervalSlack = 0.001;
    static constexpr float interpolationTicks = 12;
    // Inputs queued beyond what the link's round trip needs: past this many the client is
    // ahead of the server (after a stalled frame or a stalled host) and skips every
    // thinningStride-th tick until the server has caught up, rather than adding latency for
    // good and finally running out of room.
    static constexpr size_t backlogAllowance = 24;
    static constexpr uint32_t thinningStride = 4;
    // A seated client times a true round trip now and then: it repeats its Auth, which the
    // server answers at once with the Welcome again (the same seat and session).
    static constexpr double probeInterval = 1.0;
    // With the round trip known, the client tells how many of its inputs wait in the server's
    // queue, one applied per tick, from each snapshot; the least over this window is the
    // lasting part (jitter only adds to it), and it thins while that exceeds the allowance.
    static constexpr double queueWindow = 0.5;
    static constexpr double queueAllowance = 1;
    // A Map datagram within this long means the server is sending a new map, not ignoring us.
    static constexpr double mapStreamGrace = 0.6;

    // Problems land in error(): a bad join key, an unresolvable host or a failed bind.
    Client(const std::string& host, unsigned port, const std::string& joinKey, uint64_t ticket,
           bool joinNextRound, bool ranked);
    // As above with the clock's reading given; tests and tools drive time themselves.
    Client(const std::string& host, unsigned port, const std::string& joinKey, uint64_t ticket,
           bool joinNextRound, bool ranked, double now);
    // Says goodbye and wipes the keys.
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends one message to the server, sealed unless it is a Hello or an Auth.
    void transmit(Kind kind, const bytes& payload);
    // One frame of networking at net::now(); writes the visible match into view.
    void update(Game& view, float dt, InputState input);
    // One frame at a given monotonic time, never earlier than the previous one.
    void update(Game& view, float dt, InputState input, double now);
    // One received datagram, handled as update() handles what its socket delivers; tools and
    // fuzzing feed datagrams this way.
    void handleDatagram(Game& view, const Address& from, bytes& datagram, double now);
    // As above for a datagram that reached the socket at `arrived` (no later than now).
    void handleDatagram(Game& view, const Address& from, bytes& datagram, double now,
                        double arrived);
    const Address& serverAddress() const { return server; }
    // The line shown on the waiting screen.
    std::string status() const;
    std::string status(double now) const;

    // What the shell reads.
    uint64_t session() const { return session_; }
    uint32_t mapRevision() const { return mapRevision_; }
    int seat() const { return seat_; }
    const std::string& error() const { return error_; }
    const State& latest() const { return latest_; }
    // Session, map, a running server phase and no error: the shell draws the match.
    bool running() const;
    // Whether the client times the round trip (on by default). Without, inputs waiting in the
    // server's queue are thinned only past backlogAllowance spare ticks.
    void probeRoundTrip(bool on) { probing = on; }
    // The own pilot's name until the server's snapshots name the seat: the account's name.
    void setPilotName(std::string name) { pilotName_ = std::move(name); }
    // The room's battle rules, known once its map has come (its snapshots must agree with it).
    std::optional<BattleRules> roomRules() const;

    // Connection facts for displays, tools and tests.
    // The smoothed time from an input's first send to its acknowledgement (ms): the round
    // trip, the server's input queue, the snapshot cadence and the frame it is read in.
    float rtt() const { return rtt_; }
    // The smoothed true round trip (ms) to the server and back, 0 until the first is timed.
    float ping() const { return ping_; }
    const std::deque<PendingInput>& pending() const { return pending_; }
    Vec2 smoothing() const { return smoothing_; }
    bool queued() const { return queued_; }
    bool lobbyWaiting() const { return lobbyWaiting_; }
    // When the client last entered the ranked queue (or the lobby of a match being formed).
    double queueStart() const { return queueStart_; }
    uint32_t inputSequence() const { return inputSequence_; }
    double lastHeard() const { return lastHeard_; }
    const ClientCounters& counters() const { return counters_; }
    // The local UDP port, or 0 when the socket is not open.
    unsigned localPort() const { return socket.port(); }

  private:
    bool challengeStored() const { return !challenge.empty(); }
    bool ownSeatWaiting(const State& state) const;

    // Handshake and sending (client.cpp).
    void handshake(double t);
    void sendHello();
    void sendAuth();
    bytes authPayload() const;
    void probe(double t);
    void sendQueuePoll();
    bool tickInputs(float dt, InputState input, double t);
    bool aheadOfServer(double t) const;
    void sendInputs(double t);
    void goodbye();

    // Receiving (client_receive.cpp).
    void receive(Game& view, double t);
    void handleReceived(Game& view, const Address& from, bytes& datagram, double t);
    void handleChallenge(const bytes& datagram, double t);
    void handleSealed(Game& view, bytes& datagram, double t);
    bool passesSequenceFilter(const Message& m);
    void handleNotice(const Message& m, double t);
    void handleWelcome(const Message& m, double t);
    void handleMap(Game& view, const Message& m, double t);
    void handleSnapshot(const Message& m, double t);
    void applySnapshot(State s, double t);
    void measureRoundTrip(uint32_t ackedInput, double t);
    void noteServerQueue(uint32_t ackedInput, double t);
    void smoothCorrection(const State& s, Vec2 before, bool wasAlive);
    void followLobby(const State& s, double t);
    void forgetInputs();

    // The view (client_view.cpp).
    void writeView(Game& view, float dt, double t);

    Socket socket;
    Address server;
    Reassembly reassembly;
    Key root{};
    Key key{};
    bytes challenge;
    std::array<uint32_t, 11> lastSequence{};
    uint64_t clientNonce = 0;
    uint64_t session_ = 0;
    uint64_t ticket = 0;
    uint32_t sendSequence = 0;
    uint32_t mapRevision_ = 0;
    uint32_t inputSequence_ = 0;
    uint32_t latestTick = 0;
    uint32_t welcomeSequence = 0;
    int seat_ = -1;
    uint8_t welcomeFlag = 0;
    bool joinNextRound = false;
    bool queued_ = false;
    bool ranked = false;
    bool lobbyWaiting_ = false;
    std::string error_;
    std::string pilotName_;
    double connectStart = 0;
    double lastHeard_ = 0;
    double lastInputSent = 0;
    double lastHelloSent = 0;
    double challengeTime = 0;
    double queueStart_ = 0;
    double latestTime = 0;
    Game game;
    float accumulator = 0;
    std::deque<PendingInput> pending_;
    std::deque<State> history;
    State latest_;
    Vec2 smoothing_;
    std::map<uint32_t, double> sentTimes;
    float rtt_ = 0;
    float linkRtt = 0;  // the lowest recent acknowledgement time (ms), while ping is unknown
    float ping_ = 0;
    bool probing = true;
    double probeSentAt = -1;  // the probe awaiting its Welcome, if any
    double nextProbeAt = 0;
    double arrivedAt = 0;  // when the datagram being handled reached the socket
    std::deque<std::pair<double, double>> serverQueue;  // (time, inputs waiting there)
    uint32_t thinned = 0;
    double mapStreamAt = -1e9;  // last authentic Map datagram, complete or not
    ClientCounters counters_;
    bytes received;  // receive buffer, reused between datagrams
};

}  // namespace vs3::net
