#include <algorithm>

#include "server/input_message.hpp"
#include "server/server.hpp"

namespace vs3::net {

namespace {

constexpr size_t handshakePayload = 128;
constexpr uint32_t inputWindow = 240;
constexpr size_t maxStoredInputs = 240;

// Clients never fragment their messages, so every datagram must stand alone.
bool singleMessage(const bytes& datagram, double t, Message& out) {
    Reassembly fresh;
    return fresh.accept(datagram, t, out);
}

// Unseals a copy with `key`; the message it forms alone, or false.
bool openWith(const bytes& datagram, const Key& key, double t, Message& out) {
    bytes copy = datagram;
    return unseal(copy, key, clientLabel) && singleMessage(copy, t, out);
}

}  // namespace

void Server::receive(double t) {
    Address from;
    for (size_t n = 0; n < maxDatagramsPerUpdate; ++n) {
        if (!nextDatagram(from, receiveBuffer)) break;
        handleDatagram(from, receiveBuffer, t);
    }
}

void Server::handleDatagram(const Address& from, bytes& datagram, double t) {
    if (!datagramGate.allow(from.ip, t, 1000, 1200, 3000, 3600)) return;
    if (datagram.size() < headerSize || datagram.size() > maxSealed) return;
    const uint8_t kind = datagram[5];
    if (rankedPlay() && handleQueued(from, kind, datagram, t)) return;
    if (kind == static_cast<uint8_t>(Kind::Hello) || kind == static_cast<uint8_t>(Kind::Auth)) {
        handleHandshake(from, kind, datagram, t);
        return;
    }
    handleSeated(from, datagram, t);
}

// True when the datagram was meant for the queue and has been dealt with (or dropped).
bool Server::handleQueued(const Address& from, uint8_t kind, const bytes& datagram, double t) {
    const bool poll = kind == static_cast<uint8_t>(Kind::QueuePoll);
    const bool input = kind == static_cast<uint8_t>(Kind::Input);
    const bool leave = kind == static_cast<uint8_t>(Kind::Leave);
    if (!poll && !input && !leave) return false;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        Message m;
        if (it->address != from || !openWith(datagram, it->key, t, m)) continue;
        if (poll) {
            answerQueuePoll(*it, m, t);
            return true;
        }
        if (input) return queuedInput(*it, m);
        if (!queuedLeave(*it, m)) return false;
        releaseTicket(it->ticket);
        queue.erase(it);
        return true;
    }
    return poll;
}

void Server::answerQueuePoll(Peer& peer, const Message& m, double t) {
    Reader r(m.payload);
    const uint64_t ticket = r.u64();
    const uint64_t nonce = r.u64();
    if (m.session != 0 || m.sequence <= peer.lastSequence || !r.ok ||
        r.position != m.payload.size() || ticket != peer.ticket || nonce != peer.clientNonce)
        return;
    peer.lastSequence = m.sequence;
    peer.lastHeard = t;
    queueNotice(peer);
}

// A client sent back to the queue may still be sending inputs: tell it where it stands.
bool Server::queuedInput(Peer& peer, const Message& m) {
    if (!plannerMode() || m.session != peer.session || m.sequence <= peer.lastSequence)
        return false;
    peer.lastSequence = m.sequence;
    queueNotice(peer);
    return true;
}

bool Server::queuedLeave(const Peer& peer, const Message& m) const {
    Reader r(m.payload);
    if (plannerMode() && m.session == peer.session && m.sequence > peer.lastSequence &&
        m.payload.size() == 4)
        return r.u32() <= mapRevision;
    if (m.session == 0 && m.payload.size() == 16)
        return r.u64() == peer.ticket && r.u64() == peer.clientNonce;
    return false;
}

void Server::handleHandshake(const Address& from, uint8_t kind, const bytes& datagram, double t) {
    if (!handshakeGate.allow(from.ip, t, 16, 8, 80, 160)) return;
    Message m;
    if (!singleMessage(datagram, t, m)) return;
    if (m.session != 0 || m.payload.size() != handshakePayload) return;
    Reader r(m.payload);
    const uint64_t nonce = r.u64();
    const bool hello = kind == static_cast<uint8_t>(Kind::Hello);
    r.position = hello ? 8 : 72;
    const uint64_t ticket = r.u64();
    if (nonce == 0) return;
    std::erase_if(challenges, [t](const Challenge& c) { return t - c.created > challengeLife; });
    if (hello) {
        handleHello(from, nonce, ticket, t);
    } else {
        admit(from, m.payload, t);
    }
}

void Server::handleHello(const Address& from, uint64_t nonce, uint64_t ticket, double t) {
    auto found = std::find_if(challenges.begin(), challenges.end(), [&](const Challenge& c) {
        return c.address == from && c.clientNonce == nonce && c.ticket == ticket;
    });
    if (found == challenges.end()) {
        // A client whose Welcome was lost starts over with a Hello; its ticket is claimed by
        // now, so it is shown the challenge it was admitted with and its Auth is answered again.
        if (const Peer* peer = findAdmitted(from, nonce, ticket))
            return sendChallenge(from, peer->challenge, peer->challengeProof);
        if (challenges.size() >= maxChallenges) return answerDerived(from, nonce, ticket, t);
        Challenge fresh;
        if (!challengeKey(ticket, fresh.key)) return;
        fresh.address = from;
        fresh.clientNonce = nonce;
        fresh.ticket = ticket;
        Writer w;
        w.u64(nonce);
        Key random = randomKey();
        w.data.insert(w.data.end(), random.begin(), random.end());
        wipe(random);
        fresh.bytes = std::move(w.data);
        fresh.sessionKey = sessionKey(fresh.key, fresh.bytes);
        fresh.created = t;
        challenges.push_back(std::move(fresh));
        found = challenges.end() - 1;
    }
    Key proof = mac(found->key, challengeLabel, found->bytes);
    sendChallenge(from, found->bytes, proof);
    wipe(proof);
}

// The table is full (perhaps of spoofed Hellos): answer with a derived challenge, store nothing.
void Server::answerDerived(const Address& from, uint64_t nonce, uint64_t ticket, double t) {
    std::optional<Challenge> derived = derivedChallenge(from, nonce, ticket, challengeSlot(t));
    if (!derived) return;
    Key proof = mac(derived->key, challengeLabel, derived->bytes);
    sendChallenge(from, derived->bytes, proof);
    wipe(proof);
}

const Server::Peer* Server::findAdmitted(const Address& from, uint64_t nonce,
                                         uint64_t ticket) const {
    auto same = [&](const Peer& p) {
        return p.connected && p.address == from && p.clientNonce == nonce && p.ticket == ticket;
    };
    for (const Peer& peer : seats)
        if (same(peer)) return &peer;
    for (const Peer& peer : queue)
        if (same(peer)) return &peer;
    return nullptr;
}

// Challenge (kind 8): the 40 challenge bytes and their MAC under the key the client must know,
// unsealed, so that it can be checked before any session key exists.
void Server::sendChallenge(const Address& to, const bytes& challengeBytes, const Key& proof) {
    bytes payload = challengeBytes;
    payload.insert(payload.end(), proof.begin(), proof.end());
    for (const bytes& datagram : packets({Kind::Challenge, 0, 0, payload}))
        transmit(to, datagram);
}

void Server::handleSeated(const Address& from, bytes& datagram, double t) {
    int s = 0;
    while (s < maxSeats && !(seats[s].connected && seats[s].address == from))
        ++s;
    if (s == maxSeats) return;
    Peer& peer = seats[s];
    if (!unseal(datagram, peer.key, clientLabel)) return;
    Message m;
    if (!singleMessage(datagram, t, m)) return;
    if (m.session != peer.session || m.sequence == 0 || m.sequence <= peer.lastSequence) return;
    if (m.kind != Kind::Input && m.kind != Kind::Leave) return;
    peer.lastSequence = m.sequence;
    if (m.kind == Kind::Input) {
        handleInput(s, m.payload, t);
    } else {
        handleLeave(s, m.payload);
    }
}

void Server::handleInput(int s, const bytes& payload, double t) {
    InputMessage message;
    if (!decodeInput(payload, message)) return;
    Peer& peer = seats[s];
    peer.lastHeard = t;
    if (message.revision != mapRevision) return;
    peer.ackedRevision = message.revision;
    if (peer.awaitingJoinChoice) {
        peer.joinNextRound = message.joinByte == 1 && running;
        peer.awaitingJoinChoice = false;
    }
    const uint32_t base = peer.lastInputSequence;
    for (const auto& [sequence, input] : message.inputs) {
        if (sequence <= base || sequence - base > inputWindow) continue;
        if (peer.inputs.size() >= maxStoredInputs) break;
        if (peer.inputs.emplace(sequence, input).second) peer.lastInputAt = t;
    }
}

void Server::handleLeave(int s, const bytes& payload) {
    Reader r(payload);
    uint32_t revision = r.u32();
    // A client says goodbye with the last map it has, which lags behind while a new map streams
    // (and is 0 before the first); its sealed, in-sequence Leave is honoured all the same.
    if (!r.ok || r.position != payload.size() || revision > mapRevision) return;
    releaseTicket(seats[s].ticket);
    clearSeat(s, "left");
    if (duel()) reset();
}

}  // namespace vs3::net
