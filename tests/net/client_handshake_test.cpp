/*
 * Checks the client's connection setup: constructor validation, Hello retries with the nonce and
 * ticket, Auth answering a Challenge made with the join key, and the seat and session set by the
 * Welcome. It also covers which Challenges and Notices are ignored and both timeouts: a stored
 * Challenge expires after three seconds, and an unanswered handshake fails after eight. Leave
 * copies on destruction and the ranked queue's QueuePoll, status line and return to the queue are
 * tested too. Each test drives the client through the fixture at set clock values. It reads the
 * client's datagrams with ScriptedServer::expect, whose timeout bounds how long it waits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/client_fixture.hpp"

namespace vs3::net {
namespace {

using testing::ClientFixture;
using testing::joinKey;
using testing::otherKey;

// Notice text that puts a ranked client in the queue. Its first words open the queue status line.
const std::string queueText = "RANKED QUEUED - WAITING FOR NEXT AVAILABLE MATCH";

// The first eight payload bytes as u64: the client's nonce in Hello messages.
uint64_t nonceOf(const Message& m) {
    Reader r(m.payload);
    return r.u64();
}

// The first 40 bytes of an Auth payload, compared with the Challenge bytes the server sent; this
// requires a payload of at least 40 bytes.
bytes echoedChallenge(const Message& auth) {
    return bytes(auth.payload.begin(), auth.payload.begin() + 40);
}

using ClientHandshake = ClientFixture;

TEST_F(ClientHandshake, ConstructorFaultsLandInErrorAndStopTheClient) {
    struct Case {
        std::string host;
        unsigned port;
        std::string key;
        std::string error;
    };
    // The real server port, so key cases fail only on the key.
    const unsigned live = server.port();
    // Keys of 63 and 65 characters and one with a non-hex 'g' fail the key check. An empty host,
    // port 0 and port 70000 (above 65535) fail resolution.
    const std::vector<Case> cases = {
        {"127.0.0.1", live, joinKey.substr(1), "JOIN KEY REQUIRES 64 HEX CHARACTERS"},
        {"127.0.0.1", live, joinKey + "0", "JOIN KEY REQUIRES 64 HEX CHARACTERS"},
        {"127.0.0.1", live, "g" + joinKey.substr(1), "JOIN KEY REQUIRES 64 HEX CHARACTERS"},
        {"", live, joinKey, "CANNOT RESOLVE SERVER"},
        {"127.0.0.1", 0, joinKey, "CANNOT RESOLVE SERVER"},
        {"127.0.0.1", 70000, joinKey, "CANNOT RESOLVE SERVER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port) + " " + c.key);
        {
            // The inner scope destroys the client before the server is checked, so anything it
            // sent while alive or on teardown would already be waiting.
            Client failed(c.host, c.port, c.key, 0, false, false, t);
            EXPECT_EQ(failed.error(), c.error);
            EXPECT_EQ(failed.status(t), c.error + " - ESC TO LEAVE");
            // A later update with a real frame time must neither clear the error nor start a
            // session.
            failed.update(view, 1.0f / 60, {}, t + 1);
            EXPECT_EQ(failed.session(), 0u);
            EXPECT_EQ(failed.error(), c.error);
        }
        Message any;
        EXPECT_FALSE(server.expect(Kind::Hello, any, 0.02)) << "a failed client sends nothing";
    }
}

TEST_F(ClientHandshake, HelloGoesOutEveryHalfSecondPaddedTo128Bytes) {
    // A recognizable ticket, so its bytes can be found in the Hello.
    make(false, false, 0x0102030405060708ull);
    EXPECT_EQ(client->status(t), "CONNECTING - ESC TO CANCEL");
    // At t the first Hello goes out; 0.4 s later is too soon; 0.6 s is past the half second and
    // sends the second.
    client->update(view, 0, {}, t);
    client->update(view, 0, {}, t + 0.4);
    client->update(view, 0, {}, t + 0.6);
    Message first;
    Message second;
    ASSERT_TRUE(server.expect(Kind::Hello, first));
    ASSERT_TRUE(server.expect(Kind::Hello, second));
    Message third;
    EXPECT_FALSE(server.expect(Kind::Hello, third, 0.05)) << "nothing before half a second";

    // 8 bytes of nonce, 8 of ticket, then zero padding up to 128 bytes.
    EXPECT_EQ(first.payload.size(), 128u);
    EXPECT_EQ(first.session, 0u);
    // The handshake numbers each Hello, starting at 1.
    EXPECT_EQ(first.sequence, 1u);
    EXPECT_EQ(second.sequence, 2u);
    Reader r(first.payload);
    const uint64_t nonce = r.u64();
    EXPECT_NE(nonce, 0u);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull) << "the ticket";
    for (size_t i = 16; i < 128; ++i)
        ASSERT_EQ(first.payload[i], 0) << i;
    EXPECT_EQ(nonceOf(second), nonce) << "one nonce per client";
}

TEST_F(ClientHandshake, AuthProvesTheSessionKeyAndWelcomeSeatsTheClient) {
    // Seat 1 shows as P2 in the status line. The client is not running until a map and snapshot
    // arrive.
    ASSERT_TRUE(connect(1, 0xABCDEF));
    EXPECT_EQ(client->session(), 0xABCDEFu);
    EXPECT_EQ(client->seat(), 1);
    EXPECT_TRUE(client->error().empty());
    EXPECT_EQ(client->status(t), "ONLINE P2 - LOADING MAP");
    EXPECT_FALSE(client->running());
}

TEST_F(ClientHandshake, ChallengeMacedWithAnotherRootKeyIsIgnored) {
    make();
    client->update(view, 0, {}, t);
    Message hello;
    ASSERT_TRUE(server.expect(Kind::Hello, hello));
    // A Challenge MACed with the root key derived from otherKey instead of the join key.
    server.challenge(hello, rootKey(otherKey));
    // Twenty updates at one moment give the client time to read and drop it without moving the
    // clock.
    for (int i = 0; i < 20; ++i)
        client->update(view, 0, {}, t);
    t += 0.6;
    client->update(view, 0, {}, t);
    Message again;
    ASSERT_TRUE(server.expect(Kind::Hello, again)) << "still saying Hello";

    // The real key's challenge afterwards is the one the client answers.
    server.challenge(again);
    Message auth;
    ASSERT_TRUE(pumpUntil(Kind::Auth, auth));
    EXPECT_TRUE(server.authentic(auth));
}

TEST_F(ClientHandshake, SecondChallengeIsIgnoredAndTheFirstExpiresAfterThreeSeconds) {
    make();
    client->update(view, 0, {}, t);
    Message hello;
    ASSERT_TRUE(server.expect(Kind::Hello, hello));
    server.challenge(hello);
    const bytes first = server.peer().challengeBytes;
    Message auth;
    ASSERT_TRUE(pumpUntil(Kind::Auth, auth));
    EXPECT_EQ(echoedChallenge(auth), first);
    // The moment the first Challenge was stored; later times are measured from it.
    const double stored = t;

    server.challenge(hello);  // fresh bytes, equally valid
    // At each of these times the client repeats the Auth for the first Challenge, showing the
    // second one was never taken.
    for (double at : {0.6, 1.2, 2.9}) {
        t = stored + at;
        client->update(view, 0, {}, t);
        ASSERT_TRUE(server.expect(Kind::Auth, auth)) << at;
        EXPECT_EQ(echoedChallenge(auth), first) << at;
    }
    // Past three seconds the next Hello slot (half a second after the last Auth) says Hello.
    t = stored + 3.45;
    client->update(view, 0, {}, t);
    Message fresh;
    ASSERT_TRUE(server.expect(Kind::Hello, fresh)) << "starts over";
    // Starting over keeps the client's nonce.
    EXPECT_EQ(nonceOf(fresh), nonceOf(hello));

    server.challenge(fresh);
    ASSERT_TRUE(pumpUntil(Kind::Auth, auth));
    EXPECT_TRUE(server.authentic(auth)) << "the new challenge is taken";
}

TEST_F(ClientHandshake, UnansweredHandshakeLosesTheServerAfterEightSeconds) {
    make();
    const double start = t;
    // Updates every half second up to exactly 8.0 s with no reply, all still within the limit.
    for (double at = 0; at <= 8.0; at += 0.5) {
        t = start + at;
        client->update(view, 0, {}, t);
    }
    EXPECT_TRUE(client->error().empty());
    t = start + 8.01;
    client->update(view, 0, {}, t);
    EXPECT_EQ(client->error(), "SERVER CONNECTION LOST");
    EXPECT_EQ(client->status(t), "SERVER CONNECTION LOST - ESC TO LEAVE");
}

TEST_F(ClientHandshake, ChallengeAloneDoesNotKeepTheHandshakeAlive) {
    make();
    const double start = t;
    client->update(view, 0, {}, t);
    Message hello;
    ASSERT_TRUE(server.expect(Kind::Hello, hello));
    // The Challenge arrives at 7.5 s and is answered, but the 8.01 s check still fails: receiving
    // a Challenge does not reset the timer that started at construction.
    t = start + 7.5;
    client->update(view, 0, {}, t);
    server.challenge(hello);
    Message auth;
    ASSERT_TRUE(pumpUntil(Kind::Auth, auth));
    t = start + 8.01;
    client->update(view, 0, {}, t);
    EXPECT_EQ(client->error(), "SERVER CONNECTION LOST");
}

TEST_F(ClientHandshake, RejectionWithSequenceZeroEndsTheClient) {
    make();
    Message hello;
    Message auth;
    ASSERT_TRUE(challenged(hello, auth));
    server.sendNotice("SERVER FULL", 0, 0);
    ASSERT_TRUE(pumpUntil([&] { return !client->error().empty(); }));
    EXPECT_EQ(client->error(), "SERVER FULL");
    EXPECT_EQ(client->status(t), "SERVER FULL - ESC TO LEAVE");
    // A second later the finished client does not repeat its Auth.
    t += 1;
    client->update(view, 0, {}, t);
    EXPECT_FALSE(server.expect(Kind::Auth, auth, 0.05)) << "a finished client is quiet";
}

TEST_F(ClientHandshake, QueueNoticeWithSequenceZeroChangesNothing) {
    make(false, true);
    Message hello;
    Message auth;
    ASSERT_TRUE(challenged(hello, auth));
    // Taken before the notice, so the check below shows which message moved lastHeard.
    const double heard = client->lastHeard();
    t += 1;
    server.sendNotice(queueText, 0, 0);
    server.welcome(0x77, 0);  // marker: arrives after the notice
    ASSERT_TRUE(pumpUntil([&] { return client->session() == 0x77; }));
    // The sequence-zero queue notice neither queues the ranked client nor sets an error.
    EXPECT_FALSE(client->queued());
    EXPECT_TRUE(client->error().empty());
    EXPECT_EQ(client->status(t), "ONLINE P1 - LOADING MAP");
    EXPECT_GT(client->lastHeard(), heard) << "the Welcome, not the notice, was heard";
}

TEST_F(ClientHandshake, GoodbyeSaysLeaveThreeTimesWithWhatTheServerNeeds) {
    // Connecting: nothing to say.
    make();
    // Destroyed before any Welcome: no Leave is sent.
    client.reset();
    Message leave;
    EXPECT_FALSE(server.expect(Kind::Leave, leave, 0.05));

    // Welcomed with a map: the map revision.
    ASSERT_TRUE(connect());
    // Revision 7 differs from the default, so the Leave visibly carries the loaded revision.
    ASSERT_TRUE(loadMap(7));
    client.reset();
    for (int copy = 0; copy < 3; ++copy) {
        ASSERT_TRUE(server.expect(Kind::Leave, leave)) << copy;
        EXPECT_EQ(leave.session, 0x5E55u);
        Reader r(leave.payload);
        EXPECT_EQ(r.u32(), 7u);
        // The payload holds exactly the 32-bit revision.
        EXPECT_TRUE(r.ok && r.position == leave.payload.size());
    }
    // Exactly three copies: a fourth is not sent.
    EXPECT_FALSE(server.expect(Kind::Leave, leave, 0.05));
}

TEST_F(ClientHandshake, RankedQueueWaitsPollsLobbiesAndCanBeSentBack) {
    make(false, true, 0xC0FFEE);
    Message hello;
    Message auth;
    ASSERT_TRUE(challenged(hello, auth));
    // Moves the server's sequence to 10 before server.send. Unlike the sequence-zero notice above,
    // this notice does put the client in the queue.
    server.sequence = 10;
    server.send(Kind::Notice, [&] {
        Writer w;
        w.u64(server.peer().clientNonce);
        w.str(queueText);
        return w.data;
    }());
    ASSERT_TRUE(pumpUntil([&] { return client->queued(); }));
    const double queuedAt = t;
    EXPECT_EQ(client->status(t), "RANKED QUEUED - WAITED 0 S - ESC TO CANCEL");
    // Waited seconds are whole seconds rounded down: 2.9 shows as 2.
    EXPECT_EQ(client->status(t + 2.9), "RANKED QUEUED - WAITED 2 S - ESC TO CANCEL");

    // Queued: QueuePoll every half second, sealed, session 0.
    t += 0.6;
    client->update(view, 0, {}, t);
    Message poll;
    ASSERT_TRUE(server.expect(Kind::QueuePoll, poll));
    EXPECT_EQ(poll.session, 0u);
    Reader r(poll.payload);
    // QueuePoll carries the ticket and then the nonce, nothing more.
    EXPECT_EQ(r.u64(), 0xC0FFEEu);
    EXPECT_EQ(r.u64(), server.peer().clientNonce);
    EXPECT_EQ(r.position, poll.payload.size());

    // Seated while the ranked match assembles: still the queue line, waited time kept.
    server.welcome(0x99, 1);
    ASSERT_TRUE(pumpUntil([&] { return client->session() == 0x99; }));
    ASSERT_TRUE(loadMap());
    ASSERT_TRUE(deliver(snapshot(50, 0)));
    EXPECT_TRUE(client->lobbyWaiting());
    // 5.5 s after queuing shows 5 S: time is counted from entering the queue, not from the
    // Welcome.
    t = queuedAt + 5.5;
    EXPECT_EQ(client->status(t), "RANKED QUEUED - WAITED 5 S - ESC TO CANCEL");

    // Running: out of the queue and the lobby.
    State running = snapshot(51, 2);
    running.pilotNames[3] = "Vera";
    ASSERT_TRUE(deliver(running));
    EXPECT_FALSE(client->queued());
    EXPECT_FALSE(client->lobbyWaiting());
    EXPECT_TRUE(client->running());

    // A queue notice newer than the Welcome sends it back to the queue.
    server.send(Kind::Notice, [&] {
        Writer w;
        w.u64(server.peer().clientNonce);
        w.str(queueText);
        return w.data;
    }());
    ASSERT_TRUE(pumpUntil([&] { return client->session() == 0; }));
    EXPECT_EQ(client->seat(), -1);
    EXPECT_TRUE(client->queued());
    EXPECT_TRUE(client->pending().empty());
    EXPECT_EQ(client->status(t), "RANKED QUEUED - WAITED 0 S - ESC TO CANCEL");

    // Leaving from the queue names the ticket and the nonce.
    client.reset();
    // Out of a session, each of the three Leave copies names the ticket and nonce instead of a map
    // revision.
    for (int copy = 0; copy < 3; ++copy) {
        Message leave;
        ASSERT_TRUE(server.expect(Kind::Leave, leave)) << copy;
        EXPECT_EQ(leave.session, 0u);
        Reader lr(leave.payload);
        EXPECT_EQ(lr.u64(), 0xC0FFEEu);
        EXPECT_EQ(lr.u64(), server.peer().clientNonce);
        EXPECT_EQ(lr.position, leave.payload.size());
    }
}

}  // namespace
}  // namespace vs3::net
