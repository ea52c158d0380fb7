#include "support/scripted_server.hpp"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace vs3::net::testing {

namespace {

bool sealedKind(uint8_t kind) {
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
    if (r.ok && r.position < message.payload.size()) in.joinNextRound = r.u8();
    if (!r.ok || r.position != message.payload.size() || n > 32) return false;
    out = std::move(in);
    return true;
}

ScriptedServer::ScriptedServer(const std::string& joinKey) : root(rootKey(joinKey)) {
    if (!socket.bind(0, "127.0.0.1")) throw std::runtime_error("scripted server cannot bind");
}

bool ScriptedServer::open(bytes& datagram, Message& out) const {
    if (datagram.size() < headerSize) return false;
    if (sealedKind(datagram[5]) && !unseal(datagram, sessionKey, clientLabel)) return false;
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
        client = from;
        Message m;
        if (open(datagram, m) && m.kind == kind) {
            out = std::move(m);
            return true;
        }
    }
    return false;
}

std::vector<Message> ScriptedServer::drain() {
    std::vector<Message> out;
    bytes datagram;
    Address from;
    while (socket.receive(from, datagram)) {
        client = from;
        Message m;
        if (open(datagram, m)) out.push_back(std::move(m));
    }
    return out;
}

void ScriptedServer::challenge(const Message& hello) {
    challenge(hello, root);
}

void ScriptedServer::challenge(const Message& hello, const Key& macKey) {
    Reader r(hello.payload);
    clientNonce = r.u64();
    Writer w;
    w.u64(clientNonce);
    const Key fresh = randomKey();
    w.data.insert(w.data.end(), fresh.begin(), fresh.end());
    challengeBytes = w.data;
    sessionKey = net::sessionKey(root, challengeBytes);
    const Key proof = mac(macKey, challengeLabel, challengeBytes);
    w.data.insert(w.data.end(), proof.begin(), proof.end());
    for (const bytes& datagram : packets({Kind::Challenge, 0, 0, w.data}))
        sendDatagram(datagram);
}

bool ScriptedServer::authentic(const Message& auth) const {
    if (auth.payload.size() != 128) return false;
    const bytes echoed(auth.payload.begin(), auth.payload.begin() + 40);
    const Key proof = mac(sessionKey, authLabel, challengeBytes);
    return echoed == challengeBytes &&
           sameSecret(proof, std::span<const uint8_t>(auth.payload).subspan(40, 32));
}

void ScriptedServer::welcome(uint64_t newSession, int seat, uint8_t flag) {
    session = newSession;
    Writer w;
    w.u64(clientNonce);
    w.u8(static_cast<uint8_t>(seat));
    w.u8(flag);
    send(Kind::Welcome, w.data);
}

void ScriptedServer::send(Kind kind, const bytes& payload) {
    sendMessage({kind, session, ++sequence, payload});
}

std::vector<bytes> ScriptedServer::sealed(const Message& message) const {
    std::vector<bytes> out;
    for (const bytes& datagram : packets(message))
        out.push_back(seal(datagram, sessionKey, serverLabel));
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
    w.u64(clientNonce);
    w.str(text);
    sendMessage({Kind::Notice, noticeSession, noticeSequence, w.data});
}

void ScriptedServer::sendDatagram(const bytes& datagram) {
    socket.send(client, datagram);
}

}  // namespace vs3::net::testing
