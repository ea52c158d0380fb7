/*
 * Builds the payload and single datagram of each protocol message with the real codec, and drives
 * a ProtocolPeer through the handshake and match traffic. poll() is the only reader: it checks an
 * unsealed Challenge against root, stores the first good one and derives the session key, then
 * unseals and reassembles everything else, recording session, seat and the newest Map revision.
 * pumpUntil() alternates server.update with poll, and await, join and syncMap build on it, so the
 * server under test runs on the caller's thread.
 */
#include "support/protocol_peer.hpp"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "net/replication.hpp"
#include "server/server.hpp"

namespace vs3::test {

using net::bytes;
using net::Kind;
using net::Message;
using net::Writer;

namespace {

constexpr size_t handshakePayload = 128;

void pad(Writer& w) {
    // Handshake payloads are zero-padded to 128 bytes; Hello's 16 bytes get 112 zeros.
    w.data.resize(handshakePayload, 0);
}

uint64_t readU64(const bytes& data, size_t offset) {
    uint64_t value = 0;
    // Most significant byte first, so eight bytes that are zero except for a final 0x01 read as 1.
    for (size_t i = 0; i < 8; ++i)
        value = value << 8 | data[offset + i];
    return value;
}

}  // namespace

bytes helloPayload(uint64_t nonce, uint64_t ticket) {
    Writer w;
    w.u64(nonce);
    w.u64(ticket);
    pad(w);
    return w.data;
}

bytes challengePayload(const bytes& challengeBytes, const net::Key& root) {
    bytes payload = challengeBytes;
    net::Key proof = net::mac(root, net::challengeLabel, challengeBytes);
    payload.insert(payload.end(), proof.begin(), proof.end());
    return payload;
}

bytes authPayload(const bytes& challengeBytes, const net::Key& sessionKey, uint64_t ticket) {
    Writer w;
    w.data = challengeBytes;
    net::Key proof = net::mac(sessionKey, net::authLabel, challengeBytes);
    w.data.insert(w.data.end(), proof.begin(), proof.end());
    // With a 40-byte challenge this is 40 + 32 + 8 = 80 bytes before padding to 128.
    w.u64(ticket);
    pad(w);
    return w.data;
}

bytes welcomePayload(uint64_t nonce, uint8_t seat, uint8_t flag) {
    Writer w;
    w.u64(nonce);
    w.u8(seat);
    // 8 + 1 + 1 = 10 bytes, the size poll requires of a Welcome.
    w.u8(flag);
    return w.data;
}

bytes noticePayload(uint64_t nonce, const std::string& text) {
    Writer w;
    w.u64(nonce);
    w.str(text);
    return w.data;
}

bytes inputPayload(uint32_t revision, const std::vector<std::pair<uint32_t, InputState>>& inputs,
                   std::optional<uint8_t> join) {
    Writer w;
    w.u32(revision);
    w.u8(static_cast<uint8_t>(inputs.size()));
    for (const auto& [sequence, input] : inputs) {
        w.u32(sequence);
        w.u8(net::pack(input));
    }
    if (join) w.u8(*join);
    return w.data;
}

bytes leavePayload(uint32_t revision) {
    Writer w;
    w.u32(revision);
    return w.data;
}

bytes ticketPayload(uint64_t ticket, uint64_t nonce) {
    Writer w;
    w.u64(ticket);
    w.u64(nonce);
    return w.data;
}

bytes datagramOf(const Message& message) {
    std::vector<bytes> datagrams = net::packets(message);
    // Throws when the codec splits the message, because a peer only ever sends single datagrams.
    if (datagrams.size() != 1) throw std::invalid_argument("one datagram only");
    return datagrams.front();
}

bytes sealedDatagram(const Message& message, const net::Key& key, std::string_view label) {
    return net::seal(datagramOf(message), key, label);
}

ProtocolPeer::ProtocolPeer(unsigned serverPort, const net::Key& root, uint64_t ticket,
                           const std::string& host)
    : root(root), nonce(net::randomToken()), ticket(ticket) {
    if (!socket.bind(0, host)) throw std::runtime_error("peer bind failed");
    if (!net::Socket::resolve("127.0.0.1", serverPort, server))
        throw std::runtime_error("peer resolve failed");
    if (!net::Socket::resolve(host, socket.port(), self))
        throw std::runtime_error("peer resolve failed");
}

void ProtocolPeer::sendHello() {
    // Hello goes unsealed with session 0; sendSequence starts at 0, so the first message carries
    // 1.
    sendRaw(datagramOf({Kind::Hello, 0, ++sendSequence, helloPayload(nonce, ticket)}));
}

void ProtocolPeer::sendAuth() {
    sendRaw(datagramOf({Kind::Auth, 0, ++sendSequence, authPayload(challenge, key, ticket)}));
}

void ProtocolPeer::sendInput(uint32_t revision,
                             const std::vector<std::pair<uint32_t, InputState>>& inputs,
                             std::optional<uint8_t> join) {
    transmit(Kind::Input, inputPayload(revision, inputs, join));
}

void ProtocolPeer::sendLeave(uint32_t revision) {
    transmit(Kind::Leave, leavePayload(revision));
}

void ProtocolPeer::sendQueuePoll() {
    transmit(Kind::QueuePoll, ticketPayload(ticket, nonce));
}

void ProtocolPeer::sendQueueLeave() {
    const uint64_t kept = session;
    // A queued Leave carries session 0, and the real session is restored afterwards so later
    // messages still carry it.
    session = 0;
    transmit(Kind::Leave, ticketPayload(ticket, nonce));
    session = kept;
}

void ProtocolPeer::transmit(Kind kind, const bytes& payload) {
    sendRaw(sealedDatagram({kind, session, ++sendSequence, payload}, key, net::clientLabel));
}

void ProtocolPeer::sendRaw(const bytes& datagram) {
    socket.send(server, datagram);
}

std::vector<Received> ProtocolPeer::poll() {
    std::vector<Received> done;
    net::Address from;
    bytes datagram;
    while (socket.receive(from, datagram)) {
        // Datagrams from elsewhere or shorter than a header are skipped and not counted.
        if (from != server || datagram.size() < net::headerSize) continue;
        ++datagrams;
        const size_t wire = datagram.size();
        Received r;
        r.wireBytes = wire;
        // A Challenge is picked out by its raw header byte because it arrives unsealed; a fresh
        // Reassembly keeps it apart from the session stream.
        if (datagram[5] == static_cast<uint8_t>(Kind::Challenge)) {
            net::Reassembly fresh;
            if (!fresh.accept(datagram, net::now(), r.message)) continue;
            const bytes& p = r.message.payload;
            // 72 bytes are the nonce (8) and 32 random bytes, which together form the 40 challenge
            // bytes, followed by a 32-byte MAC.
            if (p.size() == 72 && readU64(p, 0) == nonce) {
                bytes bytes40(p.begin(), p.begin() + 40);
                net::Key expected = net::mac(root, net::challengeLabel, bytes40);
                r.verified = net::sameSecret(expected, std::span(p).subspan(40));
                // A later valid Challenge is reported as verified but leaves the stored challenge
                // and key unchanged.
                if (r.verified && challenge.empty()) {
                    challenge = bytes40;
                    key = net::sessionKey(root, challenge);
                }
            }
        } else {
            // Until a challenge is stored there is no session key, so every sealed datagram is
            // dropped.
            if (challenge.empty() || !net::unseal(datagram, key, net::serverLabel)) continue;
            if (!reassembly.accept(datagram, net::now(), r.message)) continue;
            r.verified = true;
            if (r.message.kind == Kind::Welcome && r.message.payload.size() == 10 &&
                readU64(r.message.payload, 0) == nonce) {
                session = r.message.session;
                seat = r.message.payload[8];
            }
            if (r.message.kind == Kind::Map && r.message.payload.size() >= 4) {
                net::Reader reader(r.message.payload);
                // max keeps the revision from falling when an older Map arrives late.
                mapRevision = std::max(mapRevision, reader.u32());
            }
        }
        done.push_back(r);
        inbox.push_back(r);
    }
    return done;
}

bool ProtocolPeer::pumpUntil(net::Server& host, double now, const std::function<bool()>& done,
                             int rounds) {
    for (int round = 0; round < rounds; ++round) {
        host.update(now);
        // The same now is passed every round, and done() is checked after polling. The 1 ms sleep
        // happens only when nothing came, so 3000 idle rounds take roughly three seconds.
        bool fresh = !poll().empty();
        if (done()) return true;
        if (!fresh) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

std::optional<Received> ProtocolPeer::await(net::Server& host, double now, Kind kind) {
    // Only messages that arrive after the call are considered; the result is nullopt when the
    // rounds run out.
    const size_t seen = inbox.size();
    std::optional<Received> found;
    pumpUntil(host, now, [&] {
        for (size_t i = seen; i < inbox.size() && !found; ++i)
            if (inbox[i].message.kind == kind) found = inbox[i];
        return found.has_value();
    });
    return found;
}

bool ProtocolPeer::join(net::Server& host, double now) {
    sendHello();
    // await can return an unverified Challenge, so the stored challenge is what shows the
    // handshake can go on.
    if (!await(host, now, Kind::Challenge) || challenge.empty()) return false;
    sendAuth();
    return await(host, now, Kind::Welcome).has_value() && session != 0;
}

double ProtocolPeer::syncMap(net::Server& host, double now, uint8_t join) {
    // Up to 200 steps of 0.02 s, each with up to 20 rounds. Starting at 1.0 with a Map arriving in
    // the fourth step, the call returns 1.06.
    for (int step = 0; step < 200; ++step, now += 0.02) {
        pumpUntil(
            host, now, [&] { return mapRevision > confirmedMap; }, 20);
        if (mapRevision > confirmedMap) {
            confirmedMap = mapRevision;
            sendInput(mapRevision, {}, join);
            return now;
        }
    }
    return -1;
}

std::vector<Received> ProtocolPeer::inboxOf(Kind kind) const {
    std::vector<Received> out;
    for (const Received& r : inbox)
        if (r.message.kind == kind) out.push_back(r);
    return out;
}

std::string ProtocolPeer::noticeText(const bytes& payload) {
    net::Reader r(payload);
    r.u64();
    std::string text = r.str();
    // The nonce is skipped unchecked; trailing bytes or a short payload give an empty string.
    return r.ok && r.position == payload.size() ? text : "";
}

}  // namespace vs3::test
