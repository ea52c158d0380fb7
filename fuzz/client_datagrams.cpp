// Feeds hostile datagrams to an online client that has a session and a map. Input: a mode byte,
// then the bytes of one datagram (raw or sealed with the session key) or of one message (kind,
// session, sequence and payload chosen by the input, sealed fragment by fragment) whose payload
// may be a real snapshot or map with bytes flipped, so that the inner decoders are reached.
// After each datagram the client runs a frame. It must never crash and never keep more than
// 240 pending inputs or leave a running match without saying why.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <thread>

#include "game/game.hpp"
#include "net/client.hpp"
#include "net/replication.hpp"
#include "require.hpp"

using namespace vs3;
using namespace vs3::net;

namespace {

const std::string joinKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

struct Harness {
    Socket server;
    std::unique_ptr<Client> client;
    Game view{clientGameSeed};
    Game served{21};
    Key key{};
    uint64_t session = 0;
    uint64_t nonce = 0;
    uint32_t sequence = 0;
    double t = 100;
    int age = 0;
    State state;
    bytes snapshot;
    bytes map;

    Harness() {
        server.bind(0, "127.0.0.1");
        served.configureBattle(BattleRules::Duel);
        served.resetMatch();
        map = mapData(served, 1);
        state = capture(served);
        state.revision = 1;
        state.tick = 1;
        state.serverPhase = 2;
        state.activeSeats = 3;
        snapshot = encode(state);
    }

    void feed(const bytes& datagram) {
        bytes copy = datagram;
        client->handleDatagram(view, client->serverAddress(), copy, t);
    }

    void send(Kind kind, uint64_t s, uint32_t q, const bytes& payload) {
        for (const bytes& d : packets({kind, s, q, payload}))
            feed(seal(d, key, serverLabel));
    }

    // A valid running snapshot with the next tick, acknowledging every input: it brings the match
    // back and keeps the client from giving up on an unacknowledging server.
    // The client's Inputs are not read; a full socket would swallow the next Hello.
    void drain() {
        bytes d;
        Address from;
        while (server.receive(from, d)) {
        }
    }

    void revive() {
        drain();
        state.tick += 1000;
        state.ackedInput = client->inputSequence();
        send(Kind::Snapshot, session, ++sequence, encode(state));
    }

    // A fresh client walked through the handshake, its map and a first running snapshot.
    void rebuild() {
        client.reset();
        drain();
        client = std::make_unique<Client>("127.0.0.1", server.port(), joinKey, 0, false, false, t);
        client->update(view, 0, {}, t);
        bytes hello;
        Address from;
        for (int i = 0; i < 20000; ++i) {
            if (server.receive(from, hello) && hello.size() > 5 && hello[5] == 1) break;
            hello.clear();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        require(hello.size() >= headerSize + 8, "no Hello");
        Reader r(hello);
        r.position = headerSize;
        nonce = r.u64();
        Writer challenge;
        challenge.u64(nonce);
        challenge.data.resize(40, 0x42);
        key = sessionKey(rootKey(joinKey), challenge.data);
        const Key proof = mac(rootKey(joinKey), challengeLabel, challenge.data);
        challenge.data.insert(challenge.data.end(), proof.begin(), proof.end());
        for (const bytes& d : packets({Kind::Challenge, 0, 0, challenge.data}))
            feed(d);
        Writer welcome;
        welcome.u64(nonce);
        welcome.u8(0);
        welcome.u8(1);
        sequence = 0;
        session = 0x5EED;
        state.revision = 1;
        send(Kind::Welcome, session, ++sequence, welcome.data);
        send(Kind::Map, session, ++sequence, map);
        send(Kind::Snapshot, session, ++sequence, snapshot);
        require(client->running(), "setup did not reach a running match");
        age = 0;
        while (server.receive(from, hello)) {
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Never destroyed: a goodbye after the crypto library has shut down at exit would crash.
    static Harness& h = *new Harness;
    if (size < 4) return 0;
    // A forged-looking but authentic Welcome may move the client to another session: follow it.
    // A flipped byte may also make a valid map of another revision: follow that too.
    if (h.client && h.client->session() != 0) h.session = h.client->session();
    if (h.client && h.client->mapRevision() != 0) h.state.revision = h.client->mapRevision();
    if (!h.client || !h.client->error().empty() || h.client->session() == 0 || ++h.age > 5000)
        h.rebuild();
    else if (!h.client->running() || h.age % 50 == 0)
        h.revive();

    const uint8_t mode = data[0] % 6;
    const bytes rest(data + 4, data + size);
    const Kind kind = static_cast<Kind>(data[1] % 10 + 1);
    const uint64_t sessions[] = {h.session, 0, h.session + 1, 0xFFFFFFFFFFFFFFFFull};
    const uint64_t s = sessions[data[2] % 4];
    const uint32_t q = data[3] % 8 == 0 ? data[3] : ++h.sequence;
    bytes payload = rest;
    if (mode == 3 || mode == 4) {
        // A real payload with the input's bytes flipped in at the positions they name.
        payload = mode == 3 ? h.snapshot : h.map;
        for (size_t i = 0; i + 2 < rest.size(); i += 3) {
            const size_t at = (rest[i] << 8 | rest[i + 1]) % payload.size();
            payload[at] ^= rest[i + 2];
        }
    }
    switch (mode) {
        case 0:
            h.feed(rest);
            break;
        case 1:
            h.feed(seal(rest, h.key, serverLabel));
            break;
        case 2:
            h.send(kind, s, q, payload);
            break;
        case 3:
            h.send(Kind::Snapshot, s, q, payload);
            break;
        case 4:
            h.send(Kind::Map, s, q, payload);
            break;
        default: {
            Writer w;  // a Notice or Welcome built around the input's text or numbers
            // The right nonce only now and then: every accepted rejection ends the client, and
            // rebuilding one costs far more than a datagram.
            w.u64((data[1] & 0x1D) == 0x01 ? h.nonce : h.nonce ^ 1);
            if (data[1] & 2) {
                w.u8(data[2]);
                w.u8(data[3]);
            } else {
                w.str(std::string(rest.begin(), rest.begin() + std::min<size_t>(rest.size(), 128)));
            }
            h.send(data[1] & 2 ? Kind::Welcome : Kind::Notice, s, q, w.data);
        }
    }

    const bool wasRunning = h.client->running();
    h.t += 1.0 / 60;
    InputState input = unpack(data[1]);
    h.client->update(h.view, 1.0f / 60, input, h.t);
    require(h.client->pending().size() <= Client::maxPending, "pending above 240");
    require(h.client->status(h.t).size() < 512, "status line runaway");
    if (wasRunning && h.client->session() == 0)
        require(h.client->queued() || !h.client->error().empty(), "left the match silently");
    return 0;
}
