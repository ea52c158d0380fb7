#pragma once

#include <cstdint>
#include <map>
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

// What the scripted server knows about one client, by address.
struct ScriptedPeer {
    Address address;
    uint64_t ticket = 0;
    uint64_t clientNonce = 0;
    Key sessionKey{};
    bytes challengeBytes;
    uint64_t session = 0;
};

// A stand-in for the match server that a test drives step by step: it speaks the real codec and
// keys on 127.0.0.1 and sends whatever the test scripts, including what a real server never
// would. Receives poll briefly in real time, since loopback delivery is quick but not instant.
// Everything is sent to the current peer: the sender of the last message received.
class ScriptedServer {
  public:
    explicit ScriptedServer(const std::string& joinKey);

    unsigned port() const { return socket.port(); }

    // The next message of `kind` from any client, unsealed where the kind is sealed; other
    // messages are skipped. Its sender becomes the current peer. False when none arrives
    // within `wait` seconds of real time.
    bool expect(Kind kind, Message& out, double wait = 2.0);
    // Every message waiting now (sealed ones that fail to open are skipped).
    std::vector<Message> drain();

    ScriptedPeer& peer() { return peers.at(current); }
    const ScriptedPeer& peer() const { return peers.at(current); }
    // Makes the peer with this ticket current; false if it has not spoken yet.
    bool select(uint64_t ticket);

    // Handshake: a Challenge for the Hello's nonce, MACed with the key of the Hello's ticket
    // (the root key for ticket 0), or with `macKey`.
    void challenge(const Message& hello);
    void challenge(const Message& hello, const Key& macKey);
    // True when the Auth proves the session key of the last challenge.
    bool authentic(const Message& auth) const;
    // Welcome {nonce, seat, flag} under `session`.
    void welcome(uint64_t session, int seat, uint8_t flag = 0);

    // Sealed messages to the current peer under its session with the next sequence.
    void send(Kind kind, const bytes& payload);
    // Full control of the header; sealed with the peer's session key.
    void sendMessage(const Message& message);
    void sendMap(const Game& game, uint32_t revision);
    void sendSnapshot(const State& state);
    void sendNotice(const std::string& text, uint32_t sequence, uint64_t session);
    // A raw datagram, sent as it is.
    void sendDatagram(const bytes& datagram);
    // The datagrams of a message sealed with the peer's session key, not sent.
    std::vector<bytes> sealed(const Message& message) const;

    Key root{};
    // Keys of account tickets; a Hello with another ticket is challenged with `root`.
    std::map<uint64_t, Key> ticketKeys;
    // One counter for all peers, as a real server keeps.
    uint32_t sequence = 0;

  private:
    ScriptedPeer& peerAt(const Address& address);
    bool open(bytes& datagram, const ScriptedPeer& from, Message& out) const;

    Socket socket;
    std::vector<ScriptedPeer> peers;
    size_t current = 0;
};

}  // namespace vs3::net::testing
