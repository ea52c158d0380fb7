/*
 * Exercises `Socket` over real loopback UDP sockets: binding and its failure cases, address
 * resolution in network byte order, non-blocking receive, the 1200-byte receive limit and move
 * semantics. The `Loopback` fixture adds sealing with a session key and message reassembly. The
 * client seals packets with `clientLabel`, and the server reads a datagram, unseals it with the
 * same label and passes it to `Reassembly`. Varied bad datagrams are each followed by a valid
 * marker, so that a refusal is seen as the marker arriving first.
 */
#include "net/socket.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "net/keys.hpp"

namespace vs3::net {
namespace {

const std::string loopback = "127.0.0.1";

Address loopbackTo(const Socket& socket) {
    Address out;
    EXPECT_TRUE(Socket::resolve(loopback, socket.port(), out));
    return out;
}

// Loopback delivery is quick but not synchronous: poll for a while before giving up.
bool receiveSoon(Socket& socket, Address& from, bytes& out) {
    for (int attempt = 0; attempt < 2000; ++attempt) {
        if (socket.receive(from, out)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(Socket, PortAbove65535FailsWithoutOpening) {
    Socket socket;
    EXPECT_FALSE(socket.bind(70000, "0.0.0.0"));
    EXPECT_FALSE(socket.isOpen());
    // A refused bind leaves port 0.
    EXPECT_EQ(socket.port(), 0u);
}

TEST(Socket, SecondBindFailsAndKeepsTheFirst) {
    Socket socket;
    ASSERT_TRUE(socket.bind(0, loopback));
    unsigned port = socket.port();
    EXPECT_NE(port, 0u);
    // A bound socket refuses a second bind but stays open on its original port.
    EXPECT_FALSE(socket.bind(0, loopback));
    EXPECT_TRUE(socket.isOpen());
    EXPECT_EQ(socket.port(), port);
}

TEST(Socket, FailedBindLeavesItClosedAndReusable) {
    Socket first;
    ASSERT_TRUE(first.bind(0, loopback));
    Socket socket;
    EXPECT_FALSE(socket.bind(first.port(), loopback)) << "port in use";
    EXPECT_FALSE(socket.isOpen());
    EXPECT_FALSE(socket.bind(0, "localhost")) << "names are not bound";
    EXPECT_FALSE(socket.bind(0, "256.0.0.1"));
    EXPECT_FALSE(socket.isOpen());
    // After the failed binds, the same object can still bind normally.
    EXPECT_TRUE(socket.bind(0, "0.0.0.0"));
}

TEST(Socket, ResolveTakesNumbersAndNamesButNoPortZero) {
    Address numeric;
    ASSERT_TRUE(Socket::resolve("127.0.0.1", 34569, numeric));
    Address named;
    ASSERT_TRUE(Socket::resolve("localhost", 34569, named));
    EXPECT_EQ(named, numeric);
    // Both the address and the port are stored in network byte order, so their first bytes are the
    // most significant ones.
    const uint8_t* ip = reinterpret_cast<const uint8_t*>(&numeric.ip);
    EXPECT_EQ((std::array<uint8_t, 4>{ip[0], ip[1], ip[2], ip[3]}),
              (std::array<uint8_t, 4>{127, 0, 0, 1}))
        << "network byte order";
    const uint8_t* port = reinterpret_cast<const uint8_t*>(&numeric.port);
    EXPECT_EQ(port[0] << 8 | port[1], 34569);

    Address untouched{1, 2};
    Address out = untouched;
    // Port 0, a port above 65535 and an empty host are refused without touching `out`.
    EXPECT_FALSE(Socket::resolve("127.0.0.1", 0, out));
    EXPECT_FALSE(Socket::resolve("127.0.0.1", 65536, out));
    EXPECT_FALSE(Socket::resolve("", 34569, out));
    EXPECT_EQ(out, untouched);
}

TEST(Socket, ReceiveWithNothingPendingReturnsAtOnce) {
    Socket socket;
    ASSERT_TRUE(socket.bind(0, loopback));
    Address from{9, 9};
    bytes out = {1, 2, 3};
    // A receive with nothing pending returns false without blocking and leaves both outputs as
    // they were.
    EXPECT_FALSE(socket.receive(from, out));
    EXPECT_EQ(out, (bytes{1, 2, 3}));
    EXPECT_EQ(from, (Address{9, 9}));

    Socket closed;
    EXPECT_FALSE(closed.receive(from, out));
    EXPECT_FALSE(closed.send(from, out));
}

TEST(Socket, DatagramsOver1200BytesAreNotDelivered) {
    Socket sender, receiver;
    ASSERT_TRUE(sender.bind(0, loopback));
    ASSERT_TRUE(receiver.bind(0, loopback));
    const Address to = loopbackTo(receiver);
    // Sending oversized datagrams succeeds; the receiver drops them, so the first datagram it
    // delivers is the 1200-byte one.
    ASSERT_TRUE(sender.send(to, bytes(1201, 0xAA)));
    ASSERT_TRUE(sender.send(to, bytes(5000, 0xBB)));
    ASSERT_TRUE(sender.send(to, bytes(1200, 0xCC)));

    Address from;
    bytes out;
    ASSERT_TRUE(receiveSoon(receiver, from, out));
    EXPECT_EQ(out, bytes(1200, 0xCC));
    // The source address reported is the sender's loopback address, since the sender was bound to
    // loopback.
    EXPECT_EQ(from, loopbackTo(sender));
}

TEST(Socket, MovingHandsOverTheDescriptor) {
    Socket first;
    ASSERT_TRUE(first.bind(0, loopback));
    unsigned port = first.port();
    Socket second = std::move(first);
    // The moved-from socket is left closed.
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(second.port(), port);
}

// Two real sockets speaking sealed datagrams, and an attacker's variations of them.
class Loopback : public ::testing::Test {
  protected:
    void SetUp() override {
        // The client listens on all interfaces and the server only on loopback. Both sides derive
        // the same key from a fixed root secret and a 40-byte challenge.
        ASSERT_TRUE(client.bind(0, "0.0.0.0"));
        ASSERT_TRUE(server.bind(0, loopback));
        toServer = loopbackTo(server);
        bytes challenge(40, 0x5A);
        key = sessionKey(rootKey(std::string(64, 'c')), challenge);
    }

    // What the server makes of the next datagram: a completed message or nothing.
    bool serverReads(Message& out) {
        Address from;
        bytes datagram;
        if (!receiveSoon(server, from, datagram)) return false;
        if (!unseal(datagram, key, clientLabel)) return false;
        return reassembly.accept(datagram, 1.0, out);
    }

    // Sends a marker behind a datagram so that its refusal is seen rather than waited for:
    // true when the first message the server accepts is the marker.
    bool refusedThenMarker(const bytes& datagram) {
        // A one-packet message with id 999, distinct from every message under test.
        const Message marker{Kind::Input, 1, 999, {7}};
        client.send(toServer, datagram);
        client.send(toServer, seal(packets(marker)[0], key, clientLabel));
        for (int read = 0; read < 2; ++read) {
            Message got;
            if (serverReads(got)) return got == marker;
        }
        return false;
    }

    Socket client, server;
    Address toServer;
    Key key{};
    Reassembly reassembly;
};

TEST_F(Loopback, SealedMessagesRoundTrip) {
    // Size 0 still sends a packet, and 2500 bytes spans several packets. The message id is size +
    // 1, so each message is distinct.
    for (size_t size : {size_t{0}, size_t{128}, size_t{2500}}) {
        const Message m{Kind::Input, 77, static_cast<uint32_t>(size + 1), bytes(size, 0x42)};
        for (const bytes& d : packets(m))
            ASSERT_TRUE(client.send(toServer, seal(d, key, clientLabel)));
        Message got;
        bool complete = false;
        // One read per packet; only the read of the last packet completes the message.
        for (size_t i = 0; i < packets(m).size(); ++i)
            complete = serverReads(got);
        ASSERT_TRUE(complete) << size;
        EXPECT_EQ(got, m);
    }
}

TEST_F(Loopback, ForgedTruncatedOversizedAndReflectedDatagramsAreRefused) {
    const Message m{Kind::Leave, 77, 5, {0, 0, 0, 1}};
    const bytes plain = packets(m)[0];
    const bytes sealed = seal(plain, key, clientLabel);

    bytes forged = sealed;
    // Flipping one bit of the sealed bytes must fail unsealing.
    forged[10] ^= 0x01;
    EXPECT_TRUE(refusedThenMarker(forged)) << "forged";
    EXPECT_TRUE(refusedThenMarker(bytes(sealed.begin(), sealed.end() - 1))) << "truncated";
    EXPECT_TRUE(refusedThenMarker(plain)) << "unsealed";
    // The tag is valid, but the sealed datagram exceeds `maxDatagram`.
    bytes oversized = seal(bytes(maxDatagram + 1, 0), key, clientLabel);
    EXPECT_TRUE(refusedThenMarker(oversized)) << "1039 bytes with a valid tag";
    EXPECT_TRUE(refusedThenMarker(bytes(1300, 0))) << "beyond the receive buffer";
    // The server's own datagram bounced back at it carries the other direction's label.
    EXPECT_TRUE(refusedThenMarker(seal(plain, key, serverLabel))) << "reflected";
    Key stranger = key;
    // A key differing in a single bit must not unseal.
    stranger[0] ^= 1;
    EXPECT_TRUE(refusedThenMarker(seal(plain, stranger, clientLabel))) << "other key";

    // The untouched sealed datagram still decodes after all the refusals, so refused input left
    // reassembly usable.
    client.send(toServer, sealed);
    Message got;
    ASSERT_TRUE(serverReads(got));
    EXPECT_EQ(got, m);
}

}  // namespace
}  // namespace vs3::net
