/*
 * Tests how the server takes in, orders and applies client input datagrams. The RunningDuel
 * fixture seats one peer in a duel against the server's CPU, syncs the map and waits until the
 * game runs. Its store helper sends an input batch and pumps until the server has handled it. Its
 * runTicks helper steps the shared clock until a tick count is reached. The tests cover gaps in
 * the input sequence, the 240-sequence window, a silent client timing out, inputs held back while
 * a new map revision syncs, and a table of datagrams that must be dropped without any effect.
 */
#include <gtest/gtest.h>

#include "server_fixture.hpp"

namespace vs3::test {
namespace {

using net::Kind;
using Inputs = std::vector<std::pair<uint32_t, InputState>>;

// Only thrust is set, so a test can use == against this value to tell which of two copies of an
// input the server kept.
InputState thrust() {
    InputState input;
    input.thrust = true;
    return input;
}

// One human in a running duel against the server's CPU.
class RunningDuel : public ::testing::Test {
  protected:
    // The order matters: the peer must join before it can sync the map. syncMap returns the time
    // after the sync, and a value not above 0 fails the setup. Inputs only start to be applied
    // once the server reports it is running.
    void SetUp() override {
        ASSERT_TRUE(peer.join(server, t));
        t = peer.syncMap(server, t);
        ASSERT_GT(t, 0);
        ASSERT_TRUE(peer.pumpUntil(server, t, [&] { return server.isRunning(); }));
    }

    // Advances the server until `ticks` more simulation ticks have run.
    void runTicks(uint32_t ticks) {
        // The target is fixed before the loop starts. Each pass moves the clock 1/240 s, so from
        // tick 10, runTicks(2) stops at the first update where currentTick reaches 12.
        const uint32_t target = server.currentTick() + ticks;
        while (server.currentTick() < target) {
            t += 1.0 / 240;
            server.update(t);
        }
    }

    void store(const Inputs& inputs) {
        // Either the queue grew, or lastHeard equals the current t. The second case covers a batch
        // that the server handled but stored none of, such as one beyond the window or a repeat.
        const size_t before = server.seat(0).inputs.size();
        peer.sendInput(server.revision(), inputs);
        ASSERT_TRUE(peer.pumpUntil(server, t, [&] {
            return server.seat(0).inputs.size() > before || server.seat(0).lastHeard == t;
        }));
    }

    // t is declared before server and peer because members are initialised in declaration order:
    // the server is built with t = 20, and the peer needs server.port().
    double t = 20;
    net::Server server{plainOptions(BattleRules::Duel, true), t};
    ProtocolPeer peer{server.port(), joinRoot()};
};

// Inputs 1, 2 and 4 are queued. Two ticks apply 1 and 2. Four more ticks pass without 3 and the
// sequence stays at 2. The next tick, the fifth one missing 3, jumps to 4 and empties the queue.
TEST_F(RunningDuel, SkippedInputIsJumpedOverAfterFiveMissedTicks) {
    store({{1, {}}, {2, {}}, {4, thrust()}});
    ASSERT_EQ(server.seat(0).inputs.size(), 3u);
    runTicks(2);
    EXPECT_EQ(server.seat(0).lastInputSequence, 2u);
    runTicks(4);
    EXPECT_EQ(server.seat(0).lastInputSequence, 2u) << "waits for the missing input";
    runTicks(1);
    EXPECT_EQ(server.seat(0).lastInputSequence, 4u);
    EXPECT_TRUE(server.seat(0).inputs.empty());
}

// With nothing applied yet, sequences 1 to 240 fit and 241 does not, so 2 of the 3 are kept. The
// resend adds only 2, which is new, and brings the count to 3. Sequence 1 keeps its first copy,
// which has thrust set.
TEST_F(RunningDuel, WindowKeepsInputsWithin240SequencesAndKeepsEarlierCopies) {
    store({{1, thrust()}, {240, {}}, {241, {}}});
    EXPECT_EQ(server.seat(0).inputs.size(), 2u) << "241 is beyond the window";
    peer.sendInput(server.revision(), {{1, {}}, {2, {}}});
    ASSERT_TRUE(peer.pumpUntil(server, t, [&] { return server.seat(0).inputs.size() == 3; }));
    EXPECT_EQ(server.seat(0).inputs.at(1), thrust()) << "a repeated input keeps the first copy";
}

TEST_F(RunningDuel, SilentClientHoldsItsLastInputThenGoesNeutralThenIsDropped) {
    ASSERT_TRUE(server.currentGame().ships[0].alive);
    store({{1, thrust()}});
    const double heard = server.seat(0).lastHeard;
    runTicks(1);
    EXPECT_TRUE(server.currentGame().ships[0].thrusting);
    runTicks(12);  // 0.1 s later the last input still holds
    EXPECT_TRUE(server.currentGame().ships[0].thrusting);
    // The loop steps one tick at a time until the clock passes heard + 0.31 s. After one more
    // tick, the held input has lapsed to neutral.
    while (t < heard + 0.31)
        runTicks(1);
    runTicks(1);
    EXPECT_FALSE(server.currentGame().ships[0].thrusting);

    const uint32_t revision = server.revision();
    // A single update that jumps straight to heard + 7.9 s, and then to 8.1 s, brackets the
    // disconnect time without simulating every tick in between.
    t = heard + 7.9;
    server.update(t);
    EXPECT_TRUE(server.seat(0).connected);
    t = heard + 8.1;
    server.update(t);
    EXPECT_FALSE(server.seat(0).connected);
    EXPECT_EQ(server.revision(), revision + 1) << "a duel resets when a player leaves";
}

// Seat 0 is a, and b joins from a second loopback host. After b leaves and c joins, the map
// revision moves on. Inputs from a are queued but held until c also confirms the new revision.
TEST(NewMap, NoInputIsAppliedUntilEverySeatConfirmsIt) {
    double t = 20;
    net::Server server(plainOptions(BattleRules::Duel, false), t);
    ProtocolPeer a(server.port(), joinRoot());
    ProtocolPeer b(server.port(), joinRoot(), 0, loopbackHost(2));
    ASSERT_TRUE(a.join(server, t) && b.join(server, t));
    a.syncMap(server, t);
    t = b.syncMap(server, t);
    ASSERT_GT(t, 0);
    ASSERT_TRUE(a.pumpUntil(server, t, [&] { return server.isRunning(); }));

    // b leaves and comes back: everyone moves to a new map revision.
    b.sendLeave(server.revision());
    ASSERT_TRUE(a.pumpUntil(server, t, [&] { return !server.seat(1).connected; }));
    ProtocolPeer c(server.port(), joinRoot(), 0, loopbackHost(3));
    ASSERT_TRUE(c.join(server, t));
    // The revision is read after c has joined, so revision - 1 is the map that a was playing
    // before.
    const uint32_t revision = server.revision();

    // Inputs for the old map only prove a is alive.
    t += 0.1;
    // This batch is tagged with the previous revision. The server should only refresh a's
    // lastHeard and queue nothing.
    a.sendInput(revision - 1, {{1, thrust()}});
    ASSERT_TRUE(a.pumpUntil(server, t, [&] { return server.seat(0).lastHeard == t; }));
    EXPECT_TRUE(server.seat(0).inputs.empty());

    t = a.syncMap(server, t);
    ASSERT_GT(t, 0);
    EXPECT_EQ(a.confirmedMap, revision);
    a.sendInput(revision, {{1, thrust()}, {2, thrust()}});
    ASSERT_TRUE(a.pumpUntil(server, t, [&] { return server.seat(0).inputs.size() == 2; }));
    // Ten updates of 0.05 s give half a second in which c has not confirmed, and the queue must
    // stay untouched.
    for (int n = 0; n < 10; ++n)
        server.update(t += 0.05);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.seat(0).inputs.size(), 2u) << "nothing is applied while synchronizing";
    EXPECT_EQ(server.seat(0).lastInputSequence, 0u);

    // An empty batch tagged with the new revision is enough for c to confirm the map. After that
    // the game runs, and the next update applies both of a's queued inputs, so lastInputSequence
    // goes from 0 to 2.
    c.sendInput(revision, {});
    ASSERT_TRUE(c.pumpUntil(server, t, [&] { return server.isRunning(); }));
    server.update(t += 0.02);
    EXPECT_EQ(server.seat(0).lastInputSequence, 2u);
}

// A seated peer sends something the server must drop without a word and without effect.
struct DropCase {
    // name labels failures. datagram builds the raw bytes from the peer and the current revision.
    // refreshesLastHeard is true only for a datagram the server accepts as authentic but whose
    // content it ignores.
    const char* name;
    std::function<net::bytes(ProtocolPeer&, uint32_t revision)> datagram;
    bool refreshesLastHeard = false;
};

// The session and sequence are explicit parameters, so that cases can forge or replay them while
// still sealing with the peer's own key and the client label.
net::bytes sealedInput(ProtocolPeer& peer, uint64_t session, uint32_t sequence,
                       const net::bytes& payload) {
    return sealedDatagram({Kind::Input, session, sequence, payload}, peer.key, net::clientLabel);
}

TEST(SilentDrops, ForgedMalformedReplayedAndOversizedDatagramsChangeNothing) {
    // Holds sequences 1 to 33 for the "33 inputs" case.
    Inputs thirtyThree;
    for (uint32_t q = 1; q <= 33; ++q)
        thirtyThree.push_back({q, {}});
    const DropCase cases[] = {
        {"forged MAC",
         [](ProtocolPeer& p, uint32_t rev) {
             net::bytes d =
                 sealedInput(p, p.session, ++p.sendSequence, inputPayload(rev, {{1, {}}}, 0));
             // Flips one bit of the final byte of the sealed datagram, which the case treats as
             // part of the MAC.
             d.back() ^= 1;
             return d;
         }},
        {"wrong session",
         [](ProtocolPeer& p, uint32_t rev) {
             return sealedInput(p, p.session + 1, ++p.sendSequence,
                                inputPayload(rev, {{1, {}}}, 0));
         }},
        {"replayed sequence",
         [](ProtocolPeer& p, uint32_t rev) {
             // The sequence is reused without an increment, so it equals the last one the seat
             // accepted.
             return sealedInput(p, p.session, p.sendSequence, inputPayload(rev, {{1, {}}}, 0));
         }},
        {"33 inputs",
         [thirtyThree](ProtocolPeer& p, uint32_t rev) {
             return sealedInput(p, p.session, ++p.sendSequence, inputPayload(rev, thirtyThree, 0));
         }},
        {"packed input of 128",
         [](ProtocolPeer& p, uint32_t rev) {
             net::bytes payload = inputPayload(rev, {{1, {}}}, 0);
             payload[9] = 128;
             return sealedInput(p, p.session, ++p.sendSequence, payload);
         }},
        {"join byte of 2",
         [](ProtocolPeer& p, uint32_t rev) {
             return sealedInput(p, p.session, ++p.sendSequence, inputPayload(rev, {{1, {}}}, 2));
         }},
        {"trailing byte after the join byte",
         [](ProtocolPeer& p, uint32_t rev) {
             net::bytes payload = inputPayload(rev, {{1, {}}}, 0);
             payload.push_back(0);
             return sealedInput(p, p.session, ++p.sendSequence, payload);
         }},
        {"oversized datagram",
         [](ProtocolPeer& p, uint32_t rev) {
             net::bytes d =
                 sealedInput(p, p.session, ++p.sendSequence, inputPayload(rev, {{1, {}}}, 0));
             // Zero-pads the datagram to one byte more than net::maxSealed.
             d.resize(net::maxSealed + 1, 0);
             return d;
         }},
        {"sequence 0",
         [](ProtocolPeer& p, uint32_t rev) {
             return sealedInput(p, p.session, 0, inputPayload(rev, {{1, {}}}, 0));
         }},
        {"sealed with the server's label",
         [](ProtocolPeer& p, uint32_t rev) {
             return sealedDatagram(
                 {Kind::Input, p.session, ++p.sendSequence, inputPayload(rev, {{1, {}}}, 0)}, p.key,
                 net::serverLabel);
         }},
        {"a QueuePoll from a seat",
         [](ProtocolPeer& p, uint32_t) {
             return sealedDatagram(
                 {Kind::QueuePoll, p.session, ++p.sendSequence, ticketPayload(p.ticket, p.nonce)},
                 p.key, net::clientLabel);
         }},
        {"old map revision",
         [](ProtocolPeer& p, uint32_t rev) {
             return sealedInput(p, p.session, ++p.sendSequence,
                                inputPayload(rev - 1, {{1, {}}}, 0));
         },
         true},
    };

    double t = 20;
    net::Server server(plainOptions(BattleRules::Duel, false), t);
    ProtocolPeer peer(server.port(), joinRoot());
    ASSERT_TRUE(peer.join(server, t));
    // This is a reference into the server's seat, so every check below reads live state after each
    // case.
    const net::Server::Peer& seat = server.seat(peer.seat);
    for (const DropCase& c : cases) {
        // t moves on 0.25 s for each case. As a result, lastHeard can only equal t if this case's
        // datagram refreshed it.
        t += 0.25;
        const double heard = seat.lastHeard;
        const size_t replies =
            peer.inboxOf(Kind::Notice).size() + peer.inboxOf(Kind::Welcome).size();
        // The Leave probe sent next raises sendSequence, and the next datagram built uses the
        // value after it, so the cases never reuse each other's sequence by accident.
        peer.sendRaw(c.datagram(peer, server.revision()));
        // A Leave for another revision is accepted but does nothing: it marks when the
        // datagram before it has been handled.
        peer.sendLeave(server.revision() + 5);
        // The probe's sequence is captured here. Once seat.lastSequence reaches it, the server has
        // handled the probe, and so the datagram before it as well.
        const uint32_t probe = peer.sendSequence;
        ASSERT_TRUE(peer.pumpUntil(server, t, [&] { return seat.lastSequence == probe; }))
            << c.name;
        EXPECT_EQ(seat.lastHeard, c.refreshesLastHeard ? t : heard) << c.name;
        EXPECT_TRUE(seat.inputs.empty()) << c.name;
        // No dropped datagram may confirm a map or set the seat waiting for a join choice.
        EXPECT_EQ(seat.ackedRevision, 0u) << c.name;
        EXPECT_TRUE(seat.awaitingJoinChoice == false) << c.name;
        EXPECT_TRUE(seat.connected) << c.name;
        // The number of Notice and Welcome replies must not change, because every drop is silent.
        EXPECT_EQ(peer.inboxOf(Kind::Notice).size() + peer.inboxOf(Kind::Welcome).size(), replies)
            << c.name;
    }

    // The right datagram from an unknown address is dropped too.
    ProtocolPeer stranger(server.port(), joinRoot(), 0, loopbackHost(9));
    const double heard = seat.lastHeard;
    // The datagram is sealed with the seated peer's key, session and next sequence, but it comes
    // from another address.
    stranger.sendRaw(sealedInput(peer, peer.session, peer.sendSequence + 1,
                                 inputPayload(server.revision(), {{1, {}}}, 0)));
    // The stranger's Hello is a marker: once its Challenge arrives, the forged input sent before
    // it has been handled.
    stranger.sendHello();
    t += 0.25;
    ASSERT_TRUE(stranger.await(server, t, Kind::Challenge));
    EXPECT_EQ(seat.lastHeard, heard);
    EXPECT_TRUE(seat.inputs.empty());
    // The forged sequence must not have moved the seat's last accepted sequence.
    EXPECT_LT(seat.lastSequence, peer.sendSequence + 1);
}

}  // namespace
}  // namespace vs3::test
