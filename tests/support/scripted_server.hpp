#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/game.hpp"
#include "net/client.hpp"
#include "net/codec.hpp"
#include "net/keys.hpp"
#include "net/replication.hpp"
#include "net/socket.hpp"

namespace vs3::net::testing {

// An Input message as the client sends it.
struct InputMessage {
    uint32_t revision = 0;
    std::vector<PendingInput> inputs;
    int joinNextRound = -1;  // -1 when the byte is absent
};

// Parses an Input payload exactly; false for anything malformed.
bool readInput(const Message& message, InputMessage& out);

// A stand-in for the match server that a test drives step by step: it speaks the real codec and
// keys on 127.0.0.1 and sends whatever the test scripts, including what a real server never
// would. Receives poll briefly in real time, since loopback delivery is quick but not instant.
class ScriptedServer {
  public:
    explicit ScriptedServer(const std::string& joinKey);

    unsigned port() const { return socket.port(); }

    // The next message of `kind` from the client, unsealed where the kind is sealed; other
    // messages are skipped. False when none arrives within `wait` seconds of real time.
    bool expect(Kind kind, Message& out, double wait = 2.0);
    // Every message waiting now (sealed ones that fail to open are skipped).
    std::vector<Message> drain();

    // Handshake: a Challenge for the Hello's nonce, MACed with the root key (or `macKey`).
    void challenge(const Message& hello);
    void challenge(const Message& hello, const Key& macKey);
    // True when the Auth proves the session key of the last challenge.
    bool authentic(const Message& auth) const;
    // Welcome {nonce, seat, flag} under `session`.
    void welcome(uint64_t session, int seat, uint8_t flag = 0);

    // Sealed messages to the client under the current session with the next sequence.
    void send(Kind kind, const bytes& payload);
    // Full control of the header; sealed with the session key.
    void sendMessage(const Message& message);
    void sendMap(const Game& game, uint32_t revision);
    void sendSnapshot(const State& state);
    void sendNotice(const std::string& text, uint32_t sequence, uint64_t session);
    // A raw datagram, sent as it is.
    void sendDatagram(const bytes& datagram);
    // The datagrams of a message sealed with the session key, not sent.
    std::vector<bytes> sealed(const Message& message) const;

    Key root{};
    Key sessionKey{};
    bytes challengeBytes;
    Address client;
    uint64_t clientNonce = 0;
    uint64_t session = 0;
    uint32_t sequence = 0;

  private:
    bool open(bytes& datagram, Message& out) const;

    Socket socket;
};

}  // namespace vs3::net::testing
