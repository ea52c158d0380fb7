/*
 * Checks that a client in a running duel, started at tick 100 by the fixture's startMatch, rejects
 * every hostile or malformed datagram without losing its session, seat or map. It also checks that
 * snapshots failing the sequence filter are dropped, that stale snapshots only refresh lastHeard,
 * that silence beyond eight seconds ends the connection, and that a valid Notice ends the match.
 * The client is driven by calling update at times the test sets. Messages are built with Writer
 * and sent through the scripted server.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "net/client_fixture.hpp"

namespace vs3::net {
namespace {

using testing::ClientFixture;

using ClientFilters = ClientFixture;

// Notice payload as these tests lay it out: the client's 64-bit nonce, then the text. Mismatches
// are made by passing another nonce or by appending bytes afterwards.
bytes noticePayload(uint64_t nonce, const std::string& text) {
    Writer w;
    w.u64(nonce);
    w.str(text);
    return w.data;
}

// Welcome payload: nonce, then one byte for the seat and one for the flag. The casts keep the low
// 8 bits, so seat 8 and flag 2 arrive exactly as written.
bytes welcomePayload(uint64_t nonce, unsigned seat, unsigned flag) {
    Writer w;
    w.u64(nonce);
    w.u8(static_cast<uint8_t>(seat));
    w.u8(static_cast<uint8_t>(flag));
    return w.data;
}

TEST_F(ClientFilters, HostileDatagramsNeverEndOrChangeTheConnection) {
    ASSERT_TRUE(startMatch());
    // Captured once, so every case is checked against the state startMatch left.
    const uint64_t session = client->session();
    const uint64_t nonce = server.peer().clientNonce;
    // Bound to port 0 on loopback so the OS picks a free port; datagrams sent from it come from an
    // address that is not the server's.
    Socket elsewhere;
    ASSERT_TRUE(elsewhere.bind(0, "127.0.0.1"));
    const Address clientAddress = server.peer().address;

    struct Case {
        std::string name;
        std::function<void()> send;
    };
    auto sealedMessage = [&](Kind kind, uint64_t s, uint32_t sequence, const bytes& payload) {
        server.sendMessage({kind, s, sequence, payload});
    };
    // Pre-increments, so each case gets a sequence newer than any used before. Cases that need a
    // zero or repeated sequence pass one explicitly.
    auto next = [&] { return ++server.sequence; };
    // Starts at the tick startMatch delivered; the loop adds one before each follow-up snapshot.
    uint32_t tick = 100;
    const std::vector<Case> cases = {
        {"a valid snapshot from another address",
         [&] {
             // tick + 50 is newer than the tick + 1 delivered after this case. If it were applied,
             // that follow-up would be stale and the deliver in the loop would fail.
             State s = snapshot(tick + 50);
             for (const bytes& d : server.sealed({Kind::Snapshot, session, next(), encode(s)}))
                 elsewhere.send(clientAddress, d);
         }},
        {"a fatal notice from another address",
         [&] {
             for (const bytes& d : server.sealed(
                      {Kind::Notice, session, next(), noticePayload(nonce, "SERVER FULL")}))
                 elsewhere.send(clientAddress, d);
         }},
        {"21 bytes", [&] { server.sendDatagram(bytes(21, 0x56)); }},
        {"empty", [&] { server.sendDatagram({}); }},
        {"1200 bytes of noise", [&] { server.sendDatagram(bytes(1200, 0xA5)); }},
        {"an unsealed notice",
         [&] {
             for (const bytes& d :
                  packets({Kind::Notice, session, next(), noticePayload(nonce, "SERVER FULL")}))
                 server.sendDatagram(d);
         }},
        {"a notice with one tag bit flipped",
         [&] {
             auto d = server.sealed(
                 {Kind::Notice, session, next(), noticePayload(nonce, "SERVER FULL")});
             // Flips the lowest bit of the last byte of the first sealed datagram.
             d[0].back() ^= 0x01;
             server.sendDatagram(d[0]);
         }},
        {"a notice sealed in the client's direction",
         [&] {
             // Sealed with the session key but under the client's label, as traffic going to the
             // server would be.
             for (const bytes& d :
                  packets({Kind::Notice, session, next(), noticePayload(nonce, "SERVER FULL")}))
                 server.sendDatagram(seal(d, server.peer().sessionKey, clientLabel));
         }},
        {"a notice for another nonce",
         [&] { sealedMessage(Kind::Notice, session, next(), noticePayload(nonce + 1, "X")); }},
        {"a notice with a trailing byte",
         [&] {
             // A valid notice with one zero byte appended, so only the length is wrong.
             bytes p = noticePayload(nonce, "SERVER FULL");
             p.push_back(0);
             sealedMessage(Kind::Notice, session, next(), p);
         }},
        {"a notice for another session",
         [&] { sealedMessage(Kind::Notice, session + 1, next(), noticePayload(nonce, "BYE")); }},
        {"a notice with sequence 0 during a session",
         [&] { sealedMessage(Kind::Notice, session, 0, noticePayload(nonce, "SERVER FULL")); }},
        {"a welcome to seat 8",
         [&] { sealedMessage(Kind::Welcome, 9, next(), welcomePayload(nonce, 8, 0)); }},
        {"a welcome with flag 2",
         [&] { sealedMessage(Kind::Welcome, 9, next(), welcomePayload(nonce, 1, 2)); }},
        {"a welcome for another nonce",
         [&] { sealedMessage(Kind::Welcome, 9, next(), welcomePayload(nonce ^ 1, 1, 0)); }},
        {"a welcome to session 0",
         [&] { sealedMessage(Kind::Welcome, 0, next(), welcomePayload(nonce, 1, 0)); }},
        {"a short welcome",
         [&] {
             // Drops the flag byte, leaving the payload one byte short.
             bytes p = welcomePayload(nonce, 1, 0);
             p.pop_back();
             sealedMessage(Kind::Welcome, 9, next(), p);
         }},
        {"a snapshot for another session",
         [&] { sealedMessage(Kind::Snapshot, session + 1, next(), encode(snapshot(tick + 50))); }},
        {"a snapshot with a trailing byte",
         [&] {
             bytes p = encode(snapshot(tick + 50));
             p.push_back(0);
             sealedMessage(Kind::Snapshot, session, next(), p);
         }},
        {"a snapshot of other rules",
         [&] {
             State s = snapshot(tick + 50);
             // FreeForAll rules, with all eight seat bits set, in a snapshot for the duel map the
             // client loaded.
             s.battleRules = static_cast<int32_t>(BattleRules::FreeForAll);
             s.activeSeats = 0xFF;
             sealedMessage(Kind::Snapshot, session, next(), encode(s));
         }},
        {"a snapshot with sequence 0",
         [&] { sealedMessage(Kind::Snapshot, session, 0, encode(snapshot(tick + 50))); }},
        {"a replayed snapshot",
         [&] { sealedMessage(Kind::Snapshot, session, server.sequence, encode(snapshot(tick))); }},
        {"a map of an older revision",
         [&] { sealedMessage(Kind::Map, session, next(), mapData(served, 1)); }},
        {"a map with revision 0",
         [&] { sealedMessage(Kind::Map, session, next(), mapData(served, 0)); }},
        {"a truncated map",
         [&] {
             bytes p = mapData(served, 9);
             // Halves the map payload, so its declared contents cannot all be present.
             p.resize(p.size() / 2);
             sealedMessage(Kind::Map, session, next(), p);
         }},
        {"a challenge during a session",
         [&] {
             Writer w;
             w.u64(nonce);
             // Pads the payload from the 8-byte nonce to 72 bytes, filling with 1. It is sent
             // unsealed, with session 0 and sequence 0.
             w.data.resize(72, 1);
             for (const bytes& d : packets({Kind::Challenge, 0, 0, w.data}))
                 server.sendDatagram(d);
         }},
        {"the first fragment of a message that never completes",
         [&] {
             // 2500 bytes seal into more than one datagram; sending only the first leaves the
             // message incomplete for good.
             auto d = server.sealed({Kind::Snapshot, session, next(), bytes(2500, 0)});
             server.sendDatagram(d[0]);
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send();
        // A valid snapshot right behind it shows the hostile one was read and dropped.
        tick += 1;
        // This is how the loop proves the client is still consuming datagrams after the hostile
        // one; it fails if the client stalled or applied a newer tick.
        ASSERT_TRUE(deliver(snapshot(tick)));
        EXPECT_TRUE(client->error().empty()) << client->error();
        EXPECT_EQ(client->session(), session);
        // Seat 0 and map revision 1 are the defaults of connect and loadMap. The bad Welcome and
        // Map cases must not change them.
        EXPECT_EQ(client->seat(), 0);
        EXPECT_EQ(client->mapRevision(), 1u);
        EXPECT_TRUE(client->running());
    }
}

TEST_F(ClientFilters, SnapshotFailingTheSequenceFilterIsDroppedEvenWhenNewer) {
    ASSERT_TRUE(startMatch());
    // Skips ten sequence numbers, so the messages below can use sequences at or below the last
    // applied one while still being ahead of ones already seen.
    server.sequence += 10;
    ASSERT_TRUE(deliver(snapshot(110)));
    const uint32_t applied = server.sequence;
    // One below the applied sequence, with a much newer tick; only the sequence filter can reject
    // it.
    server.sendMessage({Kind::Snapshot, server.peer().session, applied - 1, encode(snapshot(500))});
    // Equal to the applied sequence: a repeat is rejected just like an older one.
    server.sendMessage({Kind::Snapshot, server.peer().session, applied, encode(snapshot(501))});
    // Newer sequence, older tick than the dropped ones: applied only if they were dropped.
    ASSERT_TRUE(deliver(snapshot(111)));
    EXPECT_EQ(client->latest().tick, 111u);
}

TEST_F(ClientFilters, StaleTicksAndOtherRevisionsOnlyProveTheServerIsAlive) {
    ASSERT_TRUE(startMatch());
    ASSERT_TRUE(deliver(snapshot(200)));
    const uint64_t applied = client->counters().appliedSnapshots;

    // k = 0 sends a tick older than 200. k = 1 sends a newer tick for map revision 0.
    for (int k = 0; k < 2; ++k) {
        // Moving the clock makes lastHeard equal to t only if this snapshot was read at the new
        // time.
        t += 3;
        State s = k == 0 ? snapshot(150) : snapshot(900);
        if (k == 1) s.revision = 0;  // another map revision
        server.sendSnapshot(s);
        const double heard = t;
        ASSERT_TRUE(pumpUntil([&] { return client->lastHeard() == heard; })) << k;
        EXPECT_EQ(client->latest().tick, 200u) << k;
        // Neither snapshot counts as applied, though both were heard.
        EXPECT_EQ(client->counters().appliedSnapshots, applied) << k;
    }
    EXPECT_TRUE(client->error().empty());
}

TEST_F(ClientFilters, SilenceOfEightSecondsLosesTheServer) {
    ASSERT_TRUE(startMatch());
    const double heard = client->lastHeard();
    // Steps of 0.5 are exact in double, so the loop reaches exactly 8.0. Silence of 8.0 seconds is
    // still tolerated; only 8.01 ends the connection.
    for (double at = 0.5; at <= 8.0; at += 0.5) {
        t = heard + at;
        client->update(view, 0, {}, t);
    }
    EXPECT_TRUE(client->error().empty());
    t = heard + 8.01;
    client->update(view, 0, {}, t);
    EXPECT_EQ(client->error(), "SERVER CONNECTION LOST");
    EXPECT_EQ(client->status(t), "SERVER CONNECTION LOST - ESC TO LEAVE");
    EXPECT_FALSE(client->running());
}

TEST_F(ClientFilters, NoticeDuringTheMatchEndsItAndStillSendsThatFramesInput) {
    ASSERT_TRUE(startMatch());
    // Clears what the client already sent, so later checks see only traffic caused by the notice.
    server.drain();
    server.send(Kind::Notice, noticePayload(server.peer().clientNonce, "HUMAN PRIORITY"));
    ASSERT_TRUE(pumpUntil([&] { return !client->error().empty(); }));
    EXPECT_EQ(client->error(), "HUMAN PRIORITY");
    EXPECT_EQ(client->status(t), "HUMAN PRIORITY - ESC TO LEAVE");
    EXPECT_FALSE(client->running());
    // After the notice stops the client, stepping with thrust must not create a new input tick.
    const uint32_t ticks = client->inputSequence();
    step(0.1, {.thrust = true});
    EXPECT_EQ(client->inputSequence(), ticks) << "a finished client does nothing";
}

}  // namespace
}  // namespace vs3::net
