#include "net/client.hpp"

#include <algorithm>
#include <cmath>

namespace vs3::net {

namespace {

// Hello and Auth are padded so that the server's Challenge never outweighs the request.
constexpr size_t handshakePayload = 128;

void padTo(bytes& payload, size_t size) {
    if (payload.size() < size) payload.resize(size, 0);
}

std::string modeText(int32_t battleRules) {
    switch (static_cast<BattleRules>(battleRules)) {
        case BattleRules::Teams:
            return " 4V4 ";
        case BattleRules::FreeForAll:
            return " FFA ";
        default:
            return " DUEL ";
    }
}

}  // namespace

Client::Client(const std::string& host, unsigned port, const std::string& joinKey, uint64_t ticket,
               bool joinNextRound, bool ranked)
    : Client(host, port, joinKey, ticket, joinNextRound, ranked, now()) {}

Client::Client(const std::string& host, unsigned port, const std::string& joinKey, uint64_t ticket,
               bool joinNextRound, bool ranked, double t)
    : clientNonce(randomToken()),
      ticket(ticket),
      joinNextRound(joinNextRound),
      ranked(ranked),
      connectStart(t),
      lastHeard_(t),
      game(clientGameSeed) {
    if (!validKey(joinKey)) {
        error_ = "JOIN KEY REQUIRES 64 HEX CHARACTERS";
        return;
    }
    root = rootKey(joinKey);
    if (!socket.bind(0, "0.0.0.0") || !Socket::resolve(host, port, server))
        error_ = "CANNOT RESOLVE SERVER";
}

Client::~Client() {
    goodbye();
    wipe(root);
    wipe(key);
    wipe(challenge);
}

void Client::goodbye() {
    if (!socket.isOpen()) return;
    Writer w;
    if (session_ != 0) {
        w.u32(mapRevision_);
    } else if (queued_) {
        w.u64(ticket);
        w.u64(clientNonce);
    } else {
        return;
    }
    // Three copies: one of them should get through a lossy link.
    for (int copy = 0; copy < 3; ++copy)
        transmit(Kind::Leave, w.data);
}

void Client::transmit(Kind kind, const bytes& payload) {
    if (sendSequence == 0xFFFFFFFFu) return;
    ++sendSequence;
    const Message message{kind, session_, sendSequence, payload};
    const bool sealed = kind != Kind::Hello && kind != Kind::Auth;
    for (const bytes& datagram : packets(message))
        socket.send(server, sealed ? seal(datagram, key, clientLabel) : datagram);
}

bool Client::running() const {
    return session_ != 0 && mapRevision_ != 0 && latest_.serverPhase == 2 && error_.empty();
}

std::optional<BattleRules> Client::roomRules() const {
    if (mapRevision_ == 0) return std::nullopt;
    return game.battleRules;
}

bool Client::ownSeatWaiting(const State& state) const {
    return seat_ >= 0 && seat_ < 8 && (state.waitingSeats >> seat_ & 1u) != 0;
}

void Client::update(Game& view, float dt, InputState input) {
    update(view, dt, input, now());
}

void Client::update(Game& view, float dt, InputState input, double t) {
    if (!error_.empty()) return;
    if (session_ == 0) handshake(t);
    receive(view, t);
    if (error_.empty()) {
        if (t - lastHeard_ > silenceLimit) {
            error_ = "SERVER CONNECTION LOST";
            return;
        }
        if (session_ == 0 && !queued_ && t - connectStart > handshakeLimit) {
            error_ = "CONNECTION TIMED OUT";
            return;
        }
    }
    if (session_ != 0) {
        if (!tickInputs(dt, input, t)) return;
        sendInputs(t);
        probe(t);
    }
    if (mapRevision_ != 0 && !history.empty()) writeView(view, dt, t);
}

void Client::handshake(double t) {
    if (!queued_ && challengeStored() && t - challengeTime > challengeLifetime) {
        wipe(challenge);
        challenge.clear();
        wipe(key);
        reassembly.clear();
    }
    if (t - lastHelloSent <= helloInterval) return;
    if (queued_)
        sendQueuePoll();
    else if (challengeStored())
        sendAuth();
    else
        sendHello();
    lastHelloSent = t;
}

void Client::sendHello() {
    Writer w;
    w.u64(clientNonce);
    w.u64(ticket);
    padTo(w.data, handshakePayload);
    transmit(Kind::Hello, w.data);
}

bytes Client::authPayload() const {
    Writer w;
    w.data = challenge;
    const Key proof = mac(key, authLabel, challenge);
    w.data.insert(w.data.end(), proof.begin(), proof.end());
    w.u64(ticket);
    padTo(w.data, handshakePayload);
    return std::move(w.data);
}

void Client::sendAuth() {
    transmit(Kind::Auth, authPayload());
}

// The Auth of the handshake once more, under session 0 as the handshake sends it: the server
// answers a seated client's repeated Auth with its Welcome at once, so the pair times the link
// and the server's reading of it, nothing else.
void Client::probe(double t) {
    // Only in a running match: while a map streams, a ranked server repeats its Welcome anyway.
    if (!probing || !running() || !challengeStored() || t < nextProbeAt ||
        sendSequence == 0xFFFFFFFFu)
        return;
    nextProbeAt = t + probeInterval;
    probeSentAt = t;
    ++sendSequence;
    for (const bytes& datagram : packets({Kind::Auth, 0, sendSequence, authPayload()}))
        socket.send(server, datagram);
}

void Client::sendQueuePoll() {
    Writer w;
    w.u64(ticket);
    w.u64(clientNonce);
    transmit(Kind::QueuePoll, w.data);
}

bool Client::tickInputs(float dt, InputState input, double t) {
    // The frame time is capped so a stalled frame cannot flood the server with ticks.
    accumulator += dt > 0 ? std::min(dt, 0.1f) : 0.0f;
    if (mapRevision_ == 0 || latest_.serverPhase != 2) {
        accumulator = 0;
        return true;
    }
    while (true) {
        if (!error_.empty() || ownSeatWaiting(latest_)) {
            accumulator = 0;
            return true;
        }
        if (accumulator < tickSeconds) return true;
        accumulator -= tickSeconds;
        if (pending_.size() >= maxPending) {
            // The round is over or the match was reset: the server takes no more inputs of
            // this map while it sends the next. Wait for it (or for the silence rule).
            if (t - mapStreamAt < mapStreamGrace) {
                accumulator = 0;
                return true;
            }
            error_ = "SERVER NOT ACKNOWLEDGING INPUT";
            return false;
        }
        if (aheadOfServer(t) && ++thinned % thinningStride == 0) continue;
        pending_.push_back({++inputSequence_, input});
        predict(game, seat_, input);
    }
}

// The server applies one input per tick, so every tick it loses (a stalled host) and every
// burst of ticks after a stalled frame here stays queued unless the client makes fewer.
// Inputs that wait in the server's queue, one applied per tick, came from stalls: the server
// ran ticks without them, and never catches up by itself. Each is 8 ms more before an input
// counts, so the client makes fewer while they last.
bool Client::aheadOfServer(double t) const {
    if (t - latestTime > 0.25) return false;
    if (!serverQueue.empty()) {
        double least = serverQueue.front().second;
        for (const auto& [at, waiting] : serverQueue)
            least = std::min(least, waiting);
        return least > queueAllowance;
    }
    // Without a timed round trip: the quickest acknowledgement stands for the link.
    if (linkRtt <= 0) return false;
    const auto needed = static_cast<size_t>(std::ceil(linkRtt * 0.001f / tickSeconds));
    return pending_.size() > needed + backlogAllowance;
}

// Input: map revision u32 | n u8 | n x { sequence u32, packed input u8 } | joinNextRound u8
void Client::sendInputs(double t) {
    if (t - lastInputSent < inputInterval - inputIntervalSlack) return;
    const size_t n = std::min(pending_.size(), inputsPerMessage);
    Writer w;
    w.data.reserve(4 + 1 + n * 5 + 1);
    w.u32(mapRevision_);
    w.u8(static_cast<uint8_t>(n));
    for (size_t i = 0; i < n; ++i) {
        w.u32(pending_[i].sequence);
        w.u8(pack(pending_[i].input));
        sentTimes.try_emplace(pending_[i].sequence, t);
    }
    w.u8(joinNextRound ? 1 : 0);
    transmit(Kind::Input, w.data);
    lastInputSent = t;
}

std::string Client::status() const {
    return status(now());
}

std::string Client::status(double t) const {
    if (!error_.empty()) return error_ + " - ESC TO LEAVE";
    if ((queued_ && session_ == 0) ||
        (lobbyWaiting_ && mapRevision_ != 0 && latest_.serverPhase <= 1)) {
        const auto waited = static_cast<long long>(std::max(0.0, t - queueStart_));
        // How long the rest takes is the shell's to tell: the account service knows it.
        return "RANKED QUEUED - WAITED " + std::to_string(waited) + " S - ESC TO CANCEL";
    }
    if (session_ == 0) return "CONNECTING - ESC TO CANCEL";

    const std::string& named = seat_ >= 0 && seat_ < 8 ? latest_.pilotNames[seat_] : "";
    const std::string name = !named.empty()        ? named
                             : !pilotName_.empty() ? pilotName_
                                                   : "P" + std::to_string(seat_ + 1);
    // The room's kind is told once its map has come: before that it is not known.
    const std::optional<BattleRules> rules = roomRules();
    const std::string prefix =
        "ONLINE " + name + (rules ? modeText(static_cast<int32_t>(*rules)) : " - ");
    if (mapRevision_ == 0) return prefix + "LOADING MAP";
    if (latest_.serverPhase == 1) return prefix + "SYNCHRONIZING";
    if (latest_.serverPhase == 0) return prefix + "WAITING FOR OPPONENT";
    const std::string leave = "  ESC - LEAVE";
    if (ownSeatWaiting(latest_))
        return prefix + (joinNextRound ? "WAITING FOR NEXT ROUND" : "WAITING TO SPAWN") + leave;
    const Ship& own = latest_.ships[seat_];
    // The true round trip first: the acknowledgement time also holds the server's input queue,
    // the snapshot cadence and a frame, and read alone it looks like a slow link.
    const std::string ping =
        ping_ > 0 ? "PING " + std::to_string(static_cast<long long>(ping_)) + " MS  " : "";
    if (own.alive)
        return prefix + ping + "ACK " + std::to_string(static_cast<long long>(rtt_)) + " MS" +
               leave;
    if (own.lives > 0) return prefix + "DESTROYED - WAIT FOR NEXT ROUND" + leave;
    return prefix + "ELIMINATED - WAIT FOR NEXT MATCH" + leave;
}

}  // namespace vs3::net
