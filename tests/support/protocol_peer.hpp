#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/records.hpp"
#include "net/codec.hpp"
#include "net/keys.hpp"
#include "net/socket.hpp"

namespace vs3::net {
class Server;
}

namespace vs3::test {

// Payloads of every message kind, built with the real codec; a test can hand-craft anything
// from these (or break them on purpose).
net::bytes helloPayload(uint64_t nonce, uint64_t ticket);
net::bytes challengePayload(const net::bytes& challengeBytes, const net::Key& root);
net::bytes authPayload(const net::bytes& challengeBytes, const net::Key& sessionKey,
                       uint64_t ticket);
net::bytes welcomePayload(uint64_t nonce, uint8_t seat, uint8_t flag);
net::bytes noticePayload(uint64_t nonce, const std::string& text);
// revision, the inputs packed one byte each, and the join byte unless it is nullopt.
net::bytes inputPayload(uint32_t revision,
                        const std::vector<std::pair<uint32_t, InputState>>& inputs,
                        std::optional<uint8_t> join);
net::bytes leavePayload(uint32_t revision);
net::bytes ticketPayload(uint64_t ticket, uint64_t nonce);  // QueuePoll and queued Leave

// The single datagram of a message of at most 1000 payload bytes, optionally sealed.
net::bytes datagramOf(const net::Message& message);
net::bytes sealedDatagram(const net::Message& message, const net::Key& key, std::string_view label);

struct Received {
    net::Message message;
    size_t wireBytes = 0;   // length of the (last) datagram on the wire
    bool verified = false;  // unsealed with the session key or a Challenge checked against root
};

// A scripted client of the match protocol, driven one message at a time by a test. It keeps
// the handshake state a real client would (nonce, challenge, session key, session, seat,
// send counter) but decides nothing by itself: the test says what to send and when.
class ProtocolPeer {
  public:
    // Binds `host` (any 127.x.y.z works on Linux loopback) on a free port.
    ProtocolPeer(unsigned serverPort, const net::Key& root, uint64_t ticket = 0,
                 const std::string& host = "127.0.0.1");

    // Handshake.
    void sendHello();
    void sendAuth();  // needs a stored challenge
    // Input with the next message sequence; `join` nullopt leaves the last byte out.
    void sendInput(uint32_t revision, const std::vector<std::pair<uint32_t, InputState>>& inputs,
                   std::optional<uint8_t> join = 0);
    void sendLeave(uint32_t revision);
    void sendQueuePoll();
    void sendQueueLeave();
    // Any message, sealed with the session key and label clientLabel, with the next sequence
    // and the current session.
    void transmit(net::Kind kind, const net::bytes& payload);
    // Exactly these bytes.
    void sendRaw(const net::bytes& datagram);

    // Reads every waiting datagram: verifies Challenges (storing the first good one and
    // deriving the session key), unseals the rest, reassembles them and applies Welcome
    // (session, seat). Returns what completed.
    std::vector<Received> poll();
    // Runs server.update(now) and polls until a message of `kind` arrives (bounded wait).
    std::optional<Received> await(net::Server& server, double now, net::Kind kind);
    // Runs server.update(now) and polls until `done()` holds, for at most `rounds` rounds of
    // about a millisecond.
    bool pumpUntil(net::Server& server, double now, const std::function<bool()>& done,
                   int rounds = 3000);
    // Handshake until Welcome; false when no Welcome came.
    bool join(net::Server& server, double now);
    // Updates the server at now, now + 0.02 s, ... until a Map newer than the last one
    // confirmed has arrived, then confirms it with an empty Input. Returns the time reached,
    // or -1.
    double syncMap(net::Server& server, double now, uint8_t join = 0);
    // Everything received so far, oldest first.
    std::vector<Received> inbox;
    // Messages of one kind from the inbox.
    std::vector<Received> inboxOf(net::Kind kind) const;
    // The text of a Notice payload ("" when malformed).
    static std::string noticeText(const net::bytes& payload);

    net::Socket socket;
    net::Address server;
    net::Address self;
    net::Key root{};
    net::Key key{};  // session key
    net::bytes challenge;
    uint64_t nonce = 0;
    uint64_t ticket = 0;
    uint64_t session = 0;
    int seat = -1;
    uint32_t sendSequence = 0;
    uint32_t nextInput = 0;     // convenience counter for tests sending inputs
    size_t datagrams = 0;       // datagrams received from the server
    uint32_t mapRevision = 0;   // revision of the newest Map received
    uint32_t confirmedMap = 0;  // revision syncMap last confirmed
    net::Reassembly reassembly;
};

}  // namespace vs3::test
