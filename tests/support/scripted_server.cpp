/*
 * Plays the server side of the handshake and match protocol for client tests, one step at a time.
 * Each sender address gets a ScriptedPeer holding its ticket, nonce, challenge bytes and session
 * key. `current` names the peer that challenge, welcome and the send methods address, and expect,
 * drain, peerAt and select move it. A test typically calls expect(Hello), challenge, expect(Auth),
 * authentic and welcome, then sends Maps, Snapshots and Notices.
 */
#include "support/scripted_server.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace vs3::net::testing {

namespace {

bool sealedKind(uint8_t kind) {
    // Only Hello and Auth travel unsealed from a client.
    return kind != static_cast<uint8_t>(Kind::Hello) && kind != static_cast<uint8_t>(Kind::Auth);
}

}  // namespace

bool readInput(const Message& message, InputMessage& out) {
    if (message.kind != Kind::Input) return false;
    Reader r(message.payload);
    InputMessage in;
    in.revision = r.u32();
    const unsigned n = r.u8();
    for (unsigned i = 0; i < n && r.ok; ++i) {
        PendingInput p;
        p.sequence = r.u32();
        p.input = unpack(r.u8());
        in.inputs.push_back(p);
    }
    // The join byte is optional: revision, a count of 2 and two inputs take 4 + 1 + 2 × 5 = 15
    // bytes, and a 16th byte is read as joinNextRound.
    if (r.ok && r.position < message.payload.size()) in.joinNextRound = r.u8();
    // Trailing bytes, a short read or more than 32 inputs reject the message and leave out
    // untouched.
    if (!r.ok || r.position != message.payload.size() || n > 32) return false;
    out = std::move(in);
    return true;
}

ScriptedServer::ScriptedServer(const std::string& joinKey) : root(rootKey(joinKey)) {
    if (!socket.bind(0, "127.0.0.1")) throw std::runtime_error("scripted server cannot bind");
    // A blank peer exists from the start, so a test has a peer before any datagram arrives.
    peers.emplace_back();
}

ScriptedPeer& ScriptedServer::peerAt(const Address& address) {
    for (size_t i = 0; i < peers.size(); ++i) {
        if (peers[i].address == address) {
            current = i;
            return peers[i];
        }
    }
    // The first sender takes over the blank peer made at construction.
    if (peers.size() == 1 && peers[0].address == Address{}) {
        peers[0].address = address;
        current = 0;
        return peers[0];
    }
    peers.push_back({});
    peers.back().address = address;
    current = peers.size() - 1;
    return peers.back();
}

bool ScriptedServer::select(uint64_t ticket) {
    for (size_t i = 0; i < peers.size(); ++i) {
        // Peers that have never sent (blank address) cannot be selected, even when their ticket
        // matches.
        if (peers[i].ticket == ticket && !(peers[i].address == Address{})) {
            current = i;
            return true;
        }
    }
    return false;
}

bool ScriptedServer::open(bytes& datagram, const ScriptedPeer& from, Message& out) const {
    if (datagram.size() < headerSize) return false;
    // Sealed kinds are opened with that sender's session key, so they fail until challenge has set
    // it.
    if (sealedKind(datagram[5]) && !unseal(datagram, from.sessionKey, clientLabel)) return false;
    // Clients send single-datagram messages only.
    Reassembly single;
    return single.accept(datagram, 0, out);
}

bool ScriptedServer::expect(Kind kind, Message& out, double wait) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
    bytes datagram;
    Address from;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!socket.receive(from, datagram)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        // current is restored when the datagram is not the expected kind, so a stray sender does
        // not redirect later sends; on success it stays on the sender.
        const size_t before = current;
        ScriptedPeer& sender = peerAt(from);
        Message m;
        if (open(datagram, sender, m) && m.kind == kind) {
            if (kind == Kind::Hello) {
                Reader r(m.payload);
                r.u64();
                // The ticket is the second u64 of Hello, after the nonce; challenge looks it up in
                // ticketKeys.
                sender.ticket = r.u64();
            }
            out = std::move(m);
            return true;
        }
        current = before;
    }
    return false;
}

std::vector<Message> ScriptedServer::drain() {
    std::vector<Message> out;
    bytes datagram;
    Address from;
    // current is left as it was found, though peers seen along the way stay recorded.
    const size_t before = current;
    while (socket.receive(from, datagram)) {
        Message m;
        if (open(datagram, peerAt(from), m)) out.push_back(std::move(m));
    }
    current = before;
    return out;
}

void ScriptedServer::challenge(const Message& hello) {
    auto found = ticketKeys.find(peer().ticket);
    challenge(hello, found != ticketKeys.end() ? found->second : root);
}

void ScriptedServer::challenge(const Message& hello, const Key& macKey) {
    ScriptedPeer& p = peer();
    auto found = ticketKeys.find(p.ticket);
    // The session key always derives from the ticket's key or root; macKey is used only for the
    // proof.
    const Key& key = found != ticketKeys.end() ? found->second : root;
    Reader r(hello.payload);
    p.clientNonce = r.u64();
    Writer w;
    w.u64(p.clientNonce);
    const Key fresh = randomKey();
    w.data.insert(w.data.end(), fresh.begin(), fresh.end());
    p.challengeBytes = w.data;
    p.sessionKey = sessionKey(key, p.challengeBytes);
    const Key proof = mac(macKey, challengeLabel, p.challengeBytes);
    w.data.insert(w.data.end(), proof.begin(), proof.end());
    // A Challenge goes unsealed with session 0 and sequence 0, so it does not advance `sequence`.
    for (const bytes& datagram : packets({Kind::Challenge, 0, 0, w.data}))
        sendDatagram(datagram);
}

bool ScriptedServer::authentic(const Message& auth) const {
    const ScriptedPeer& p = peer();
    // Auth must be 128 bytes: the 40 echoed challenge bytes, then a 32-byte MAC under the session
    // key; the remaining bytes are not checked.
    if (auth.payload.size() != 128) return false;
    const bytes echoed(auth.payload.begin(), auth.payload.begin() + 40);
    const Key proof = mac(p.sessionKey, authLabel, p.challengeBytes);
    return echoed == p.challengeBytes &&
           sameSecret(proof, std::span<const uint8_t>(auth.payload).subspan(40, 32));
}

void ScriptedServer::welcome(uint64_t newSession, int seat, uint8_t flag) {
    peer().session = newSession;
    Writer w;
    w.u64(peer().clientNonce);
    w.u8(static_cast<uint8_t>(seat));
    w.u8(flag);
    send(Kind::Welcome, w.data);
}

void ScriptedServer::send(Kind kind, const bytes& payload) {
    // `sequence` is one counter shared by all peers.
    sendMessage({kind, peer().session, ++sequence, payload});
}

std::vector<bytes> ScriptedServer::sealed(const Message& message) const {
    std::vector<bytes> out;
    for (const bytes& datagram : packets(message))
        out.push_back(seal(datagram, peer().sessionKey, serverLabel));
    return out;
}

void ScriptedServer::sendMessage(const Message& message) {
    for (const bytes& datagram : sealed(message))
        sendDatagram(datagram);
}

void ScriptedServer::sendMap(const Game& game, uint32_t revision) {
    send(Kind::Map, mapData(game, revision));
}

void ScriptedServer::sendSnapshot(const State& state) {
    send(Kind::Snapshot, encode(state));
}

void ScriptedServer::sendNotice(const std::string& text, uint32_t noticeSequence,
                                uint64_t noticeSession) {
    Writer w;
    w.u64(peer().clientNonce);
    w.str(text);
    // Session and sequence come from the caller rather than the peer and counter, so a Notice can
    // carry any values.
    sendMessage({Kind::Notice, noticeSession, noticeSequence, w.data});
}

void ScriptedServer::sendDatagram(const bytes& datagram) {
    socket.send(peer().address, datagram);
}

}  // namespace vs3::net::testing
