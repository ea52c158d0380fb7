// The client's receive path: every datagram passes cheap checks first, then authentication,
// then the per-kind sequence filter, and only then changes any state.
#include <algorithm>
#include <iterator>
#include <span>
#include <utility>

#include "net/client.hpp"

namespace vs3::net {

namespace {

const std::string queueText = "RANKED QUEUED - WAITING FOR NEXT AVAILABLE MATCH";
// Challenge payload: nonce u64 and 32 server bytes (the challenge), then the server's MAC.
constexpr size_t challengeSize = 40;
constexpr size_t challengePayload = challengeSize + 32;

int seatsFor(int32_t battleRules) {
    return battleRules == static_cast<int32_t>(BattleRules::Duel) ? 2 : 8;
}

bool consumed(const Reader& r, const bytes& payload) {
    return r.ok && r.position == payload.size();
}

}  // namespace

void Client::receive(Game& view, double t) {
    Address from;
    double age = 0;
    for (int count = 0; count < maxDatagramsPerUpdate && error_.empty(); ++count) {
        if (!socket.receive(from, received, age)) return;
        arrivedAt = t - age;
        handleReceived(view, from, received, t);
    }
}

void Client::handleDatagram(Game& view, const Address& from, bytes& datagram, double t) {
    handleDatagram(view, from, datagram, t, t);
}

void Client::handleDatagram(Game& view, const Address& from, bytes& datagram, double t,
                            double arrived) {
    arrivedAt = std::min(arrived, t);
    handleReceived(view, from, datagram, t);
}

void Client::handleReceived(Game& view, const Address& from, bytes& datagram, double t) {
    if (!error_.empty() || !(from == server) || datagram.size() < headerSize) return;
    if (datagram[5] == static_cast<uint8_t>(Kind::Challenge) && session_ == 0)
        handleChallenge(datagram, t);
    else
        handleSealed(view, datagram, t);
}

void Client::handleChallenge(const bytes& datagram, double t) {
    // The server answers every Hello; only the first proof of the key counts until it expires.
    if (challengeStored()) return;
    Reassembly single;
    Message m;
    if (!single.accept(datagram, t, m) || m.session != 0 || m.payload.size() != challengePayload)
        return;
    Reader r(m.payload);
    if (r.u64() != clientNonce) return;
    bytes body(m.payload.begin(), m.payload.begin() + challengeSize);
    const Key expected = mac(root, challengeLabel, body);
    if (!sameSecret(expected, std::span<const uint8_t>(m.payload).subspan(challengeSize))) return;
    challenge = std::move(body);
    challengeTime = t;
    key = sessionKey(root, challenge);
    lastHelloSent = 0;  // the Auth goes out on the next update
}

void Client::handleSealed(Game& view, bytes& datagram, double t) {
    if (!challengeStored() || !unseal(datagram, key, serverLabel)) return;
    if (datagram[5] == static_cast<uint8_t>(Kind::Map)) mapStreamAt = t;
    Message m;
    if (!reassembly.accept(datagram, t, m)) return;
    const bool stream = m.kind == Kind::Map || m.kind == Kind::Snapshot;
    if (stream && (session_ == 0 || m.session != session_)) return;
    if (!passesSequenceFilter(m)) return;
    if (m.kind == Kind::Notice) return handleNotice(m, t);
    if (m.kind == Kind::Welcome) return handleWelcome(m, t);
    if (session_ == 0 || m.session != session_) return;
    if (m.kind == Kind::Map) return handleMap(view, m, t);
    if (m.kind == Kind::Snapshot) return handleSnapshot(m, t);
}

bool Client::passesSequenceFilter(const Message& m) {
    // Direct rejections before a session carry sequence 0 by design.
    if (m.kind == Kind::Notice && session_ == 0 && m.sequence == 0) return true;
    uint32_t& last = lastSequence[static_cast<size_t>(m.kind)];
    if (m.sequence == 0 || m.sequence <= last) return false;
    last = m.sequence;
    return true;
}

// Notice: clientNonce u64 | text str
void Client::handleNotice(const Message& m, double t) {
    Reader r(m.payload);
    const uint64_t nonce = r.u64();
    std::string text = r.str();
    if (!consumed(r, m.payload) || nonce != clientNonce) return;
    const bool queueNotice = text == queueText;
    if (session_ == 0) {
        if (!queueNotice) {
            error_ = std::move(text);
        } else if (m.sequence != 0) {
            welcomeSequence = std::max(welcomeSequence, m.sequence);
            if (!queued_) queueStart_ = t;
            queued_ = true;
            lastHeard_ = t;
        }
        return;
    }
    if (queueNotice) {
        // Newer than the Welcome: the server sent this client back to the ranked queue.
        if (m.sequence <= welcomeSequence) return;
        welcomeSequence = m.sequence;
        session_ = 0;
        seat_ = -1;
        lobbyWaiting_ = false;
        if (!queued_) queueStart_ = t;
        queued_ = true;
        lastHeard_ = t;
        forgetInputs();
        return;
    }
    if (m.session == session_) error_ = std::move(text);
}

// Welcome: clientNonce u64 | seat u8 | flag u8
void Client::handleWelcome(const Message& m, double t) {
    if (m.sequence <= welcomeSequence) return;
    Reader r(m.payload);
    const uint64_t nonce = r.u64();
    const int seat = r.u8();
    const uint8_t flag = r.u8();
    if (!consumed(r, m.payload) || m.session == 0 || flag >= 2 || seat >= 8 || nonce != clientNonce)
        return;
    if (m.session != session_ || seat != seat_) {
        welcomeSequence = m.sequence;
        latest_.serverPhase = 1;
        forgetInputs();
    }
    session_ = m.session;
    seat_ = seat;
    welcomeFlag = flag;
    lastHeard_ = t;
    // The answer to a round-trip probe, timed from the moment it reached the socket.
    if (probeSentAt >= 0 && arrivedAt >= probeSentAt) {
        const auto sample = static_cast<float>((arrivedAt - probeSentAt) * 1000.0);
        ping_ = ping_ == 0 ? std::max(sample, 0.001f) : 0.8f * ping_ + 0.2f * sample;
        probeSentAt = -1;
    }
}

void Client::handleMap(Game& view, const Message& m, double t) {
    Reader r(m.payload);
    const uint32_t revision = r.u32();
    if (!r.ok || revision <= mapRevision_) return;
    uint32_t applied = 0;
    uint32_t shown = 0;
    // Both games validate the same bytes, so the second never fails once the first passed.
    if (!applyMap(game, m.payload, applied) || !applyMap(view, m.payload, shown)) return;
    mapRevision_ = applied;
    forgetInputs();
    inputSequence_ = 0;
    latestTick = 0;
    accumulator = 0;
    smoothing_ = {};
    latest_.serverPhase = 1;
    lastHeard_ = t;
}

void Client::handleSnapshot(const Message& m, double t) {
    State s;
    if (!decode(m.payload, s)) return;
    if (s.battleRules != static_cast<int32_t>(game.battleRules)) return;
    if (seat_ < 0 || seat_ >= seatsFor(s.battleRules)) return;
    lastHeard_ = t;
    // A snapshot of another map, or no newer than the last one, only proves the server is alive.
    if (mapRevision_ == 0 || s.revision != mapRevision_ || s.tick <= latestTick) return;
    applySnapshot(std::move(s), t);
}

void Client::applySnapshot(State s, double t) {
    latestTick = s.tick;
    measureRoundTrip(s.ackedInput, t);
    noteServerQueue(s.ackedInput, t);
    const Ship& predicted = game.ships[seat_];
    const Vec2 before = predicted.position;
    const bool wasAlive = predicted.alive;
    while (!pending_.empty() && pending_.front().sequence <= s.ackedInput)
        pending_.pop_front();
    apply(game, s);
    if (ownSeatWaiting(s)) {
        pending_.clear();
    } else {
        for (const PendingInput& p : pending_)
            predict(game, seat_, p.input);
    }
    smoothCorrection(s, before, wasAlive);
    if (ranked || queued_) followLobby(s, t);
    ++counters_.appliedSnapshots;
    latest_ = s;
    latestTime = t;
    history.push_back(std::move(s));
    while (history.size() > historyLength)
        history.pop_front();
}

void Client::measureRoundTrip(uint32_t ackedInput, double t) {
    auto found = sentTimes.find(ackedInput);
    if (found == sentTimes.end()) return;
    const auto sample = static_cast<float>((t - found->second) * 1000.0);
    rtt_ = rtt_ == 0 ? sample : 0.85f * rtt_ + 0.15f * sample;
    // The floor rises slowly, so a link that got slower is followed within a few seconds.
    linkRtt = linkRtt == 0 || sample < linkRtt ? sample : linkRtt + 0.01f * (sample - linkRtt);
    sentTimes.erase(sentTimes.begin(), std::next(found));
}

// The snapshot that just came acknowledges what the server had applied when it left, half a
// round trip ago; inputs sent more than a round trip before it arrived had reached the server
// by then. Those of them still unacknowledged wait in the server's queue.
void Client::noteServerQueue(uint32_t ackedInput, double t) {
    if (ping_ <= 0) return;
    const double reached = arrivedAt - ping_ * 0.001;
    size_t waiting = 0;
    for (const PendingInput& p : pending_) {
        if (p.sequence <= ackedInput) continue;
        const auto sent = sentTimes.find(p.sequence);
        if (sent != sentTimes.end() && sent->second <= reached) ++waiting;
    }
    serverQueue.emplace_back(t, static_cast<double>(waiting));
    while (serverQueue.front().first < t - queueWindow)
        serverQueue.pop_front();
}

void Client::smoothCorrection(const State& s, Vec2 before, bool wasAlive) {
    const Vec2 correction = before - game.ships[seat_].position;
    const bool flying = latest_.serverPhase == 2 && s.serverPhase == 2 && s.ships[seat_].alive;
    if (flying && length(correction) < snapDistance) {
        smoothing_ += correction;
    } else {
        if (flying && wasAlive) ++counters_.snaps;
        smoothing_ = {};
    }
    if (length(smoothing_) > snapDistance) {
        ++counters_.snaps;
        smoothing_ = {};
    }
}

void Client::followLobby(const State& s, double t) {
    if (s.serverPhase >= 2 || s.phase != Playing) {
        lobbyWaiting_ = false;
        if (s.serverPhase == 2) {
            queued_ = false;
            ranked = true;
        }
        return;
    }
    if (!lobbyWaiting_ && !queued_) queueStart_ = t;
    lobbyWaiting_ = true;
}

void Client::forgetInputs() {
    pending_.clear();
    history.clear();
    sentTimes.clear();
    serverQueue.clear();
}

}  // namespace vs3::net
