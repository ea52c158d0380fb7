#include <algorithm>

#include "server/input_message.hpp"
#include "server/server.hpp"

namespace vs3::net {

namespace {

constexpr size_t handshakePayload = 128;
constexpr size_t challengeSize = 40;
constexpr uint32_t inputWindow = 240;
constexpr size_t maxStoredInputs = 240;

uint64_t readU64(const bytes& data, size_t offset) {
    uint64_t value = 0;
    for (size_t i = 0; i < 8; ++i)
        value = value << 8 | data[offset + i];
    return value;
}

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
        if (!socket.receive(from, receiveBuffer)) break;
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
        Peer& p = *it;
        if (p.address != from) continue;
        Message m;
        if (!openWith(datagram, p.key, t, m)) continue;
        if (poll) {
            Reader r(m.payload);
            uint64_t ticket = r.u64();
            uint64_t nonce = r.u64();
            if (m.session != 0 || m.sequence <= p.lastSequence || !r.ok ||
                r.position != m.payload.size() || ticket != p.ticket || nonce != p.clientNonce)
                return true;
            p.lastSequence = m.sequence;
            p.lastHeard = t;
            queueNotice(p);
            return true;
        }
        if (input) {
            if (!plannerMode() || m.session != p.session || m.sequence <= p.lastSequence)
                return false;
            p.lastSequence = m.sequence;
            queueNotice(p);
            return true;
        }
        Reader r(m.payload);
        bool gone = false;
        if (plannerMode() && m.session == p.session && m.sequence > p.lastSequence &&
            m.payload.size() == 4) {
            gone = r.u32() <= mapRevision;
        } else if (m.session == 0 && m.payload.size() == 16) {
            gone = r.u64() == p.ticket && r.u64() == p.clientNonce;
        }
        if (!gone) return false;
        releaseTicket(p.ticket);
        queue.erase(it);
        return true;
    }
    return poll;
}

void Server::handleHandshake(const Address& from, uint8_t kind, const bytes& datagram, double t) {
    if (!handshakeGate.allow(from.ip, t, 16, 8, 80, 160)) return;
    Message m;
    if (!singleMessage(datagram, t, m)) return;
    if (m.session != 0 || m.payload.size() != handshakePayload) return;
    const uint64_t nonce = readU64(m.payload, 0);
    if (nonce == 0) return;
    std::erase_if(challenges, [t](const Challenge& c) { return t - c.created > challengeLife; });
    if (kind == static_cast<uint8_t>(Kind::Hello)) {
        handleHello(from, nonce, readU64(m.payload, 8), t);
    } else {
        admit(from, m.payload, t);
    }
}

void Server::handleHello(const Address& from, uint64_t nonce, uint64_t ticket, double t) {
    auto found = std::find_if(challenges.begin(), challenges.end(), [&](const Challenge& c) {
        return c.address == from && c.clientNonce == nonce && c.ticket == ticket;
    });
    if (found == challenges.end()) {
        if (challenges.size() >= maxChallenges) return;
        Challenge fresh;
        if (options.tickets) {
            std::optional<accounts::SeatGrant> grant = options.tickets->pending(ticket);
            if (!grant) return;
            fresh.key = grant->key;
            wipe(grant->key);
        } else {
            fresh.key = serverKey;
        }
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
    bytes payload = found->bytes;
    Key proof = mac(found->key, challengeLabel, found->bytes);
    payload.insert(payload.end(), proof.begin(), proof.end());
    for (const bytes& datagram : packets({Kind::Challenge, 0, 0, payload}))
        socket.send(from, datagram);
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
    if (!r.ok || r.position != payload.size() || revision != mapRevision) return;
    releaseTicket(seats[s].ticket);
    clearSeat(s);
    if (duel()) reset();
}

}  // namespace vs3::net
