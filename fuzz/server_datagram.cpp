// Feeds hostile datagrams to a running match server over loopback and runs update() after
// each. Input: one byte choosing the sender and framing, then the bytes.
//   0: raw bytes from the seated client's address
//   1: raw bytes from an unknown address (every reply must be shorter than what caused it)
//   2: kind, sequence and payload sealed with the seated client's session key
//   3: an Input payload sealed correctly with the next sequence
// The server (a free-for-all without CPU pilots, so it waits and never simulates) is kept
// between runs, since building one per input would be far too slow; the seated client
// rejoins whenever an input made the server drop it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "net/keys.hpp"
#include "net/socket.hpp"
#include "require.hpp"
#include "server/server.hpp"

using namespace vs3;
using namespace vs3::net;

namespace {

const std::string joinKey(64, 'c');

struct Harness {
    double t = 1000;
    std::unique_ptr<Server> server;
    Socket client;
    Socket stranger;
    Address serverAddress;
    Key root = rootKey(joinKey);
    Key key{};
    uint64_t nonce = 0;
    uint64_t session = 0;
    uint32_t sequence = 0;
    double nextJoin = 0;

    Harness() {
        ServerOptions options;
        options.port = 0;
        options.bindAddress = "127.0.0.1";
        options.joinKey = joinKey;
        options.battleRules = BattleRules::FreeForAll;
        options.cpuOpponents = false;
        options.seed = 99;
        server = std::make_unique<Server>(options, t);
        if (!client.bind(0, "127.0.0.1") || !stranger.bind(0, "127.0.0.2") ||
            !Socket::resolve("127.0.0.1", server->port(), serverAddress))
            throw std::runtime_error("fuzz harness sockets");
    }

    void sendMessage(Socket& from, const Message& message, bool sealed) {
        for (const bytes& datagram : packets(message))
            from.send(serverAddress, sealed ? seal(datagram, key, clientLabel) : datagram);
    }

    // Waits briefly for one datagram addressed to the client, updating the server meanwhile.
    bool await(Kind kind, Message& out) {
        Address from;
        bytes datagram;
        for (int round = 0; round < 3; ++round) {
            server->update(t);
            while (client.receive(from, datagram)) {
                if (datagram.size() < headerSize || datagram[5] != static_cast<uint8_t>(kind))
                    continue;
                if (kind != Kind::Challenge && !unseal(datagram, key, serverLabel)) continue;
                Reassembly fresh;
                if (fresh.accept(datagram, t, out)) return true;
            }
        }
        return false;
    }

    void join() {
        nonce = randomToken();
        session = 0;
        Writer hello;
        hello.u64(nonce);
        hello.u64(0);
        hello.data.resize(128, 0);
        sendMessage(client, {Kind::Hello, 0, ++sequence, hello.data}, false);
        Message challenge;
        if (!await(Kind::Challenge, challenge) || challenge.payload.size() != 72) return;
        const bytes challengeBytes(challenge.payload.begin(), challenge.payload.begin() + 40);
        key = sessionKey(root, challengeBytes);
        Writer auth;
        auth.data = challengeBytes;
        Key proof = mac(key, authLabel, challengeBytes);
        auth.data.insert(auth.data.end(), proof.begin(), proof.end());
        auth.data.resize(128, 0);
        sendMessage(client, {Kind::Auth, 0, ++sequence, auth.data}, false);
        Message welcome;
        if (!await(Kind::Welcome, welcome)) return;
        session = welcome.session;
        // Confirm the map at once so the seat is placed and receives snapshots.
        Writer input;
        input.u32(server->revision());
        input.u8(0);
        input.u8(0);
        sendMessage(client, {Kind::Input, session, ++sequence, input.data}, true);
    }

    bool seated() const {
        for (int s = 0; s < server->seatCount(); ++s)
            if (server->seat(s).connected && server->seat(s).session == session) return true;
        return false;
    }

    void drain(Socket& socket, size_t limit) {
        Address from;
        bytes datagram;
        while (socket.receive(from, datagram))
            require(datagram.size() <= limit, "reply to an unknown address is longer");
    }
};

Harness& harness() {
    static Harness* instance = new Harness();
    return *instance;
}

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
           static_cast<uint32_t>(p[2]) << 8 | p[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1200) return 0;
    Harness& h = harness();
    // Two milliseconds per input keep the gates' buckets from running dry.
    h.t += 0.002;
    // A failed handshake (the fuzzer may have used up the gate) is retried a second later.
    if (!h.seated() && h.t >= h.nextJoin) {
        h.join();
        h.nextJoin = h.t + 1;
    }
    const bytes rest(data + 1, data + size);
    switch (data[0] % 4) {
        case 0:
            h.client.send(h.serverAddress, rest);
            break;
        case 1:
            h.stranger.send(h.serverAddress, rest);
            break;
        case 2:
            if (rest.size() >= 6) {
                const bytes payload(rest.begin() + 6, rest.end());
                const uint64_t session = rest[1] & 1 ? h.session : readU32(&rest[2]);
                h.sendMessage(h.client,
                              {static_cast<Kind>(rest[0]), session, readU32(&rest[2]), payload},
                              true);
            }
            break;
        default:
            h.sendMessage(h.client, {Kind::Input, h.session, ++h.sequence, rest}, true);
            break;
    }
    h.server->update(h.t);
    require(h.server->challengeCount() <= Server::maxChallenges, "challenge table bound");
    require(h.server->waiting().empty(), "a plain server queued someone");
    h.drain(h.stranger, data[0] % 4 == 1 ? rest.size() : 0);
    Address from;
    bytes datagram;
    while (h.client.receive(from, datagram)) {
    }
    return 0;
}
