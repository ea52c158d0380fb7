/*
 * Drives a real net::Server through ProtocolPeer clients to test how seats are handed out. It
 * covers duel rooms with and without CPU opponents, free-for-all rooms that wait for eight humans,
 * and account rooms where delegated CPU-client tickets hold seats until a human arrives. Each test
 * advances the clock t by hand and pumps the server through a peer, so a match runs only after the
 * joined peers have synced the map and a later pump has passed. Refusals arrive as Notice
 * datagrams read back with lastNotice. lastSnapshot decodes the newest Snapshot to check phase,
 * active seats and pilot names.
 */
#include <gtest/gtest.h>

#include "net/replication.hpp"
#include "server_fixture.hpp"

namespace vs3::test {
namespace {

using net::Kind;

// Yields nullopt when no snapshot has arrived or when the newest one fails to decode.
std::optional<net::State> lastSnapshot(const ProtocolPeer& peer) {
    auto snapshots = peer.inboxOf(Kind::Snapshot);
    if (snapshots.empty()) return std::nullopt;
    net::State state;
    if (!net::decode(snapshots.back().message.payload, state)) return std::nullopt;
    return state;
}

// Empty when no notice has arrived.
std::string lastNotice(const ProtocolPeer& peer) {
    auto notices = peer.inboxOf(Kind::Notice);
    return notices.empty() ? "" : ProtocolPeer::noticeText(notices.back().message.payload);
}

TEST(DuelWithCpu, HumanTakesSeatZeroStartsOnceSynchronizedAndASecondIsRefused) {
    double t = 50;
    net::Server server(plainOptions(BattleRules::Duel, true), t);
    ProtocolPeer first(server.port(), joinRoot());
    ASSERT_TRUE(first.join(server, t));
    EXPECT_EQ(first.seat, 0);
    // The Welcome payload's last byte is 1 in this room, which was built with CPU opponents on.
    EXPECT_EQ(first.inboxOf(Kind::Welcome).back().message.payload.back(), 1) << "cpu flag";

    // The first burst is at most four map datagrams.
    const size_t before = first.datagrams;
    // The predicate is never true, so all five pumps run; this bounds what the server sends before
    // the map is acknowledged.
    first.pumpUntil(
        server, t, [] { return false; }, 5);
    EXPECT_LE(first.datagrams - before, 4u);
    EXPECT_FALSE(server.isRunning());

    // syncMap hands back the time after syncing; the test requires it to be positive.
    t = first.syncMap(server, t);
    ASSERT_GT(t, 0);
    EXPECT_EQ(first.mapRevision, server.revision());
    t += 0.05;
    ASSERT_TRUE(first.await(server, t, Kind::Snapshot));
    EXPECT_TRUE(server.isRunning());
    auto state = lastSnapshot(first);
    ASSERT_TRUE(state);
    // The waiting room in the next test reads 0 in this field.
    EXPECT_EQ(state->serverPhase, 2);
    // Bits 0 and 1 are set, so both duel seats fly: the human and the CPU.
    EXPECT_EQ(state->activeSeats, 0b11);
    EXPECT_EQ(state->pilotNames[0], "P1");
    EXPECT_EQ(state->pilotNames[1], cpuName(1));

    ProtocolPeer second(server.port(), joinRoot(), 0, loopbackHost(2));
    second.sendHello();
    ASSERT_TRUE(second.await(server, t, Kind::Challenge));
    second.sendAuth();
    auto refusal = second.await(server, t, Kind::Notice);
    // The refusal must be sealed properly and sent with sequence 0.
    ASSERT_TRUE(refusal && refusal->verified);
    EXPECT_EQ(lastNotice(second), "SERVER FULL");
    EXPECT_EQ(refusal->message.sequence, 0u);
    // The reply stays under the header plus 128 bytes, so a Hello cannot draw a much larger
    // answer.
    EXPECT_LT(refusal->wireBytes, net::headerSize + 128) << "no amplification";
    // Seat 1 still has no connected peer, since the CPU flies it.
    EXPECT_FALSE(server.seat(1).connected);
}

TEST(DuelWithoutCpu, LeavingResetsTheMatchForTheOneWhoStays) {
    double t = 50;
    net::Server server(plainOptions(BattleRules::Duel, false), t);
    ProtocolPeer a(server.port(), joinRoot());
    ProtocolPeer b(server.port(), joinRoot(), 0, loopbackHost(2));
    ASSERT_TRUE(a.join(server, t));
    a.syncMap(server, t);
    t += 0.05;
    a.pumpUntil(
        server, t, [] { return false; }, 3);
    // Without CPU opponents one human is not enough to start.
    EXPECT_FALSE(server.isRunning()) << "waits for the second human";
    EXPECT_EQ(lastSnapshot(a).value_or(net::State{}).serverPhase, 0);

    ASSERT_TRUE(b.join(server, t));
    EXPECT_EQ(b.seat, 1);
    b.syncMap(server, t);
    t += 0.05;
    ASSERT_TRUE(a.pumpUntil(server, t, [&] { return server.isRunning(); }));

    const uint32_t revision = server.revision();
    // The leave message carries the revision the peer knows.
    b.sendLeave(revision);
    ASSERT_TRUE(a.pumpUntil(server, t, [&] { return !server.seat(1).connected; }));
    // The remaining player's acknowledged revision drops to 0, so the stayer must sync the new map
    // before play can resume.
    EXPECT_EQ(server.revision(), revision + 1);
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(server.seat(0).ackedRevision, 0u) << "the stayer must load the new map";
}

TEST(FreeForAll, WaitsForEightHumansThenCpusFlyTheSeatsLeft) {
    double t = 50;
    net::Server server(plainOptions(BattleRules::FreeForAll, false), t);
    std::vector<std::unique_ptr<ProtocolPeer>> peers;
    // Each join takes the next seat k, and that seat stays pendingTakeover until the peer has
    // synced.
    for (int k = 0; k < 8; ++k) {
        peers.push_back(
            std::make_unique<ProtocolPeer>(server.port(), joinRoot(), 0, loopbackHost(10 + k)));
        ASSERT_TRUE(peers.back()->join(server, t));
        EXPECT_EQ(peers.back()->seat, k);
        EXPECT_TRUE(server.seat(k).pendingTakeover);
        if (k < 7) EXPECT_FALSE(server.isRunning()) << k;
    }
    // The match runs once eight humans are seated, even before any of them has loaded the map.
    peers[0]->pumpUntil(
        server, t, [&] { return server.isRunning(); }, 5);
    EXPECT_TRUE(server.isRunning()) << "seats waiting to be placed count as ready";

    for (auto& peer : peers)
        ASSERT_GT(peer->syncMap(server, t), 0);
    t += 0.5;
    // Once every peer has synced, the takeovers clear; the test waits for seat 7, the last one.
    ASSERT_TRUE(peers[0]->pumpUntil(server, t, [&] { return !server.seat(7).pendingTakeover; }));
    for (int k = 0; k < 8; ++k)
        EXPECT_FALSE(server.seat(k).pendingTakeover) << k;

    // After peer 3 leaves, a CPU flies seat 3, so all eight bits stay set and seat 3 takes
    // cpuName(3).
    peers[3]->sendLeave(server.revision());
    ASSERT_TRUE(peers[0]->pumpUntil(server, t, [&] { return !server.seat(3).connected; }));
    t += 0.05;
    ASSERT_TRUE(peers[0]->await(server, t, Kind::Snapshot));
    EXPECT_TRUE(server.isRunning());
    auto state = lastSnapshot(*peers[0]);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->activeSeats, 0xFF);
    EXPECT_EQ(state->pilotNames[3], cpuName(3));
}

TEST(DelegatedSeats, HumanTakesTheLowestCpuClientSeatWithHumanPriority) {
    TicketClock clock;
    accounts::Tickets& tickets = *clock.tickets;
    double t = 50;
    net::Server server(accountOptions(BattleRules::FreeForAll, false, clock.tickets), t);

    // Two players lend their computers: seven CPU seats from one, one from the other.
    auto parentA = tickets.issue(1, 0, 0, 0, "LENDER", false);
    auto parentB = tickets.issue(2, 0, 0, 0, "OTHER", false);
    ASSERT_TRUE(parentA && parentB);
    ASSERT_TRUE(tickets.claim(parentA->ticket, 1, 1));
    ASSERT_TRUE(tickets.claim(parentB->ticket, 1, 2));
    std::vector<std::unique_ptr<ProtocolPeer>> cpus;
    // Indices 0 to 6 borrow from parentA and 7 and 8 from parentB; each child is a kind 1 ticket
    // tied to its parent.
    for (int k = 0; k < 9; ++k) {
        const auto& parent = k < 7 ? parentA : parentB;
        auto peer = ticketPeer(server, tickets, parent->accountId, false, loopbackHost(30 + k), 1,
                               parent->ticket);
        ASSERT_TRUE(peer) << k;
        cpus.push_back(std::move(peer));
    }
    for (int k = 0; k < 8; ++k) {
        ASSERT_TRUE(cpus[k]->join(server, t)) << k;
        // Each CPU-client seat takes the CPU name of its seat index.
        EXPECT_TRUE(server.seat(k).cpuClient);
        EXPECT_EQ(server.seat(k).name, cpuName(k));
    }
    ProtocolPeer& ninth = *cpus[8];
    ninth.sendHello();
    ASSERT_TRUE(ninth.await(server, t, Kind::Challenge));
    ninth.sendAuth();
    ASSERT_TRUE(ninth.await(server, t, Kind::Notice));
    // With all eight seats held by CPU clients, a ninth is refused with this notice.
    EXPECT_EQ(lastNotice(ninth), "HUMAN PRIORITY");

    // No kind or parent is given, so this is an ordinary player ticket for account 3.
    auto human = ticketPeer(server, tickets, 3, false, loopbackHost(50));
    ASSERT_TRUE(human->join(server, t));
    // The human displaces cpus[0] from seat 0, the lowest seat held by a CPU client, and waits
    // there to be placed.
    EXPECT_EQ(human->seat, 0);
    EXPECT_EQ(server.seat(0).name, "PILOT3");
    EXPECT_FALSE(server.seat(0).cpuClient);
    EXPECT_TRUE(server.seat(0).pendingTakeover);
    // The test waits until three notices have arrived, and every one of them reads HUMAN PRIORITY.
    ASSERT_TRUE(
        cpus[0]->pumpUntil(server, t, [&] { return cpus[0]->inboxOf(Kind::Notice).size() == 3; }));
    for (const Received& notice : cpus[0]->inboxOf(Kind::Notice))
        EXPECT_EQ(ProtocolPeer::noticeText(notice.message.payload), "HUMAN PRIORITY");
    EXPECT_FALSE(tickets.active(cpus[0]->ticket)) << "the displaced ticket is released";
    EXPECT_TRUE(tickets.active(human->ticket));
}

TEST(AccountPlay, RankedTicketOnACasualServerIsTheWrongGameMode) {
    TicketClock clock;
    double t = 50;
    net::Server server(accountOptions(BattleRules::Duel, false, clock.tickets), t);
    // The ranked flag is set on a ticket for a room built for casual duels.
    auto ranked = ticketPeer(server, *clock.tickets, 8, true, "127.0.0.1");
    ranked->sendHello();
    ASSERT_TRUE(ranked->await(server, t, Kind::Challenge));
    ranked->sendAuth();
    auto refusal = ranked->await(server, t, Kind::Notice);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(ProtocolPeer::noticeText(refusal->message.payload), "WRONG GAME MODE");
    EXPECT_LT(refusal->wireBytes, net::headerSize + 128);
    // The refused ticket is still pending, so it could be used in another room.
    EXPECT_TRUE(clock.tickets->pending(ranked->ticket)) << "a refusal claims nothing";

    // An unknown ticket gets no challenge at all.
    ProtocolPeer stranger(server.port(), joinRoot(), 777, loopbackHost(3));
    stranger.sendHello();
    auto casual = ticketPeer(server, *clock.tickets, 9, false, loopbackHost(3));
    // Same source address family: once the real one is answered the stranger was handled.
    casual->sendHello();
    ASSERT_TRUE(casual->await(server, t, Kind::Challenge));
    stranger.poll();
    EXPECT_TRUE(stranger.inbox.empty());

    // A ticket that stops being active (revoked by the account service) frees the seat.
    casual->sendAuth();
    ASSERT_TRUE(casual->await(server, t, Kind::Welcome));
    ASSERT_TRUE(server.seat(0).connected);
    // Epoch 1 is above the grant's epoch 0, so the claimed ticket ends. A single update then frees
    // the seat.
    clock.tickets->revokeAccount(9, 1);
    server.update(t + 0.01);
    EXPECT_FALSE(server.seat(0).connected);
}

}  // namespace
}  // namespace vs3::test
