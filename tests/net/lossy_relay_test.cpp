/*
 * Tests LossyRelay, a UDP relay between clients and a server on loopback that drops, delays,
 * duplicates and reorders datagrams according to a LinkProfile and a seed. send() pushes 400
 * numbered datagrams through at relay time 10, then pumps the relay forward in 5 ms steps, sorting
 * what the server receives into arrivals before and after the shortest possible delay, and
 * compares them with the relay's counters. A second test checks that each client gets its own
 * source address at the server and that replies return to the right client.
 */
#include "support/lossy_relay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace vs3::test {
namespace {

using net::Address;
using net::bytes;
using net::Socket;

// Reads what arrives within a short real-time wait (loopback is quick, not instant).
std::vector<bytes> arrivals(Socket& socket, size_t expected) {
    // Waits through up to 200 empty polls of 0.5 ms for expected datagrams, then takes whatever
    // else is queued; an expected count of zero skips the wait and only drains.
    std::vector<bytes> out;
    Address from;
    bytes datagram;
    for (int idle = 0; idle < 200 && out.size() < expected;) {
        if (socket.receive(from, datagram)) {
            out.push_back(datagram);
        } else {
            ++idle;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    }
    while (socket.receive(from, datagram))
        out.push_back(datagram);
    return out;
}

struct RelayRun {
    LinkCounters up;
    std::vector<bytes> early;
    std::vector<bytes> delivered;
};

// 400 numbered datagrams from a client through the relay at time 10, delivered by time 11.
RelayRun send(uint64_t seed, LinkProfile profile) {
    Socket server;
    Socket client;
    EXPECT_TRUE(server.bind(0, "127.0.0.1"));
    EXPECT_TRUE(client.bind(0, "127.0.0.1"));
    LossyRelay relay(server.port(), seed, profile, {});
    Address front;
    EXPECT_TRUE(Socket::resolve("127.0.0.1", relay.port(), front));
    // In batches the socket buffers hold; all read at time 10, before the first is due.
    for (int i = 0; i < 400; ++i) {
        client.send(front, {static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i)});
        // After every 50th send, pumps at time 10 until the relay has counted all i + 1 sent so
        // far, giving up after 400 tries.
        for (int k = 0; i % 50 == 49 && k < 400 && relay.upstream().received <= uint64_t(i); ++k) {
            relay.pump(10.0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    RelayRun run;
    EXPECT_EQ(relay.upstream().received, 400u);
    // Released a few milliseconds at a time, read in between.
    const double earliest = 10.0 + profile.delay - profile.jitter;
    // 200 steps of 5 ms reach time 11.
    for (int step = 1; step <= 200; ++step) {
        const double at = 10.0 + 0.005 * step;
        relay.pump(at);
        const auto got = arrivals(server, 0);
        (at < earliest ? run.early : run.delivered)
            .insert((at < earliest ? run.early : run.delivered).end(), got.begin(), got.end());
    }
    // Waits only for the datagrams the relay reports delivered beyond those already read.
    const auto rest = arrivals(server, relay.upstream().delivered - run.delivered.size());
    run.delivered.insert(run.delivered.end(), rest.begin(), rest.end());
    run.up = relay.upstream();
    return run;
}

int number(const bytes& d) {
    // Big-endian two-byte number: the bytes {1, 44} give 300.
    return d[0] << 8 | d[1];
}

TEST(LossyRelay, DropsDelaysDuplicatesAndReordersTheSameWayForTheSameSeed) {
    LinkProfile profile;
    profile.loss = 0.1;
    profile.delay = 0.06;
    profile.jitter = 0.03;
    profile.duplicate = 0.05;
    profile.reorder = 0.05;
    profile.reorderDelay = 0.05;
    const RelayRun a = send(42, profile);
    const RelayRun b = send(42, profile);
    const RelayRun c = send(43, profile);

    EXPECT_TRUE(a.early.empty()) << "nothing arrives before the shortest delay";
    // Every drop removes one delivery and every duplicate adds one.
    EXPECT_EQ(a.up.delivered, a.up.received - a.up.dropped + a.up.duplicated);
    EXPECT_EQ(a.delivered.size(), a.up.delivered);
    // A loss of 0.1 over 400 datagrams expects 40, allowed anywhere from 20 to 60.
    EXPECT_NEAR(static_cast<double>(a.up.dropped), 40, 20) << "about one in ten";
    EXPECT_GT(a.up.duplicated, 0u);
    EXPECT_GT(a.up.reordered, 0u);
    bool outOfOrder = false;
    for (size_t i = 1; i < a.delivered.size(); ++i)
        outOfOrder = outOfOrder || number(a.delivered[i]) < number(a.delivered[i - 1]);
    EXPECT_TRUE(outOfOrder);

    // The same seed must give identical contents in identical order; another seed must change
    // them.
    EXPECT_EQ(a.delivered, b.delivered) << "same seed, same run";
    EXPECT_NE(a.delivered, c.delivered);
}

TEST(LossyRelay, GivesEachClientItsOwnSourceAndCarriesRepliesBack) {
    Socket server;
    ASSERT_TRUE(server.bind(0, "127.0.0.1"));
    LossyRelay relay(server.port(), 1, {}, {});
    Address front;
    ASSERT_TRUE(Socket::resolve("127.0.0.1", relay.port(), front));
    Socket one;
    Socket two;
    ASSERT_TRUE(one.bind(0, "127.0.0.1"));
    ASSERT_TRUE(two.bind(0, "127.0.0.1"));
    one.send(front, {1});
    two.send(front, {2});
    std::vector<Address> sources;
    for (int k = 0; k < 400 && sources.size() < 2; ++k) {
        relay.pump(1.0);
        Address from;
        bytes d;
        if (server.receive(from, d)) {
            sources.push_back(from);
            // The server answers 10 plus the first byte, so client one expects 11 and client two
            // 12.
            server.send(from, {static_cast<uint8_t>(10 + d[0])});
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_EQ(sources.size(), 2u);
    // The relay uses a separate flow per client, seen by the server as different IPs.
    EXPECT_NE(sources[0].ip, sources[1].ip) << "separate players, separate addresses";
    EXPECT_EQ(relay.flows(), 2u);

    // Further pumps carry the replies back through the relay to each client's socket.
    for (int k = 0; k < 100; ++k) {
        relay.pump(1.0);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    const auto back1 = arrivals(one, 1);
    const auto back2 = arrivals(two, 1);
    ASSERT_EQ(back1.size(), 1u);
    ASSERT_EQ(back2.size(), 1u);
    EXPECT_EQ(back1[0], bytes{11});
    EXPECT_EQ(back2[0], bytes{12});
}

}  // namespace
}  // namespace vs3::test
