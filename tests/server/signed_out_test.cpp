// A player whose ticket the host ends (a ban, a new password, a deleted account) leaves the
// room at the next update and is told why; and what the room drops unread is counted.
#include <gtest/gtest.h>

#include <memory>

#include "online_fixture.hpp"

namespace vs3::test {
namespace {

// Runs each case in a fresh room. A casual free-for-all room with CPUs makes the lone player run
// at once. A waiting ranked room leaves the player queued. Either way, revoking the account must
// empty the seat or queue and show the player the farewell.
TEST(SignedOut, ASeatedOrQueuedPlayerLeavesAtOnceAndHearsWhy) {
    struct Case {
        const char* name;
        bool ranked;
        std::string farewell;  // given to the revocation
        std::string heard;
    } cases[] = {
        {"seated, banned", false, "ACCOUNT SUSPENDED BY THE SERVER ADMIN",
         "ACCOUNT SUSPENDED BY THE SERVER ADMIN"},
        {"queued, account deleted", true, "ACCOUNT DELETED", "ACCOUNT DELETED"},
        {"seated, no reason given", false, "", "SIGNED OUT BY THE SERVER"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TicketClock clock;
        double t = 100;
        net::Server server(c.ranked ? waitingRankedRoom(clock.tickets)
                                    : accountOptions(BattleRules::FreeForAll, true, clock.tickets),
                           t);
        OnlineLoop loop{server, nullptr, t};
        auto grant = clock.tickets->issue(42, 0, 0, 0, "ACE", c.ranked);
        ASSERT_TRUE(grant);
        // The player receives the grant's key as hex text.
        Player player(server.port(), hexKey(grant->key), t, grant->ticket);
        auto frame = [&](float dt) { player.frame(dt, loop.t); };
        ASSERT_TRUE(loop.runUntil(10, frame, [&] {
            return c.ranked ? player.client->queued() : player.client->running();
        }));

        // The call reports how many tickets it ended, here the single claimed one.
        EXPECT_EQ(clock.tickets->revokeAccount(42, 1, c.farewell), 1u);
        // One update a millisecond later is enough to drop the player.
        server.update(loop.t + 0.001);
        EXPECT_FALSE(server.seat(0).connected) << "the seat is free at the next update";
        // This also holds in the ranked case, where the player had only been queued.
        EXPECT_TRUE(server.waiting().empty());
        ASSERT_TRUE(loop.runUntil(1, frame, [&] { return !player.client->error().empty(); }));
        // An empty farewell is heard as the generic sign-out text.
        EXPECT_EQ(player.client->error(), c.heard);
        EXPECT_EQ(clock.tickets->farewell(grant->ticket), "SIGNED OUT BY THE SERVER")
            << "a farewell is told once";
    }
}

// A ticket that was never claimed still counts as revoked, but it keeps only the generic farewell.
// A second revoke at the same epoch finds nothing left to end.
TEST(SignedOut, ARevocationWithoutAClaimedTicketLeavesNoFarewellBehind) {
    TicketClock clock;
    auto grant = clock.tickets->issue(42, 0, 0, 0, "ACE", false);
    ASSERT_TRUE(grant);
    EXPECT_EQ(clock.tickets->revokeAccount(42, 1, "ACCOUNT DELETED"), 1u);
    EXPECT_EQ(clock.tickets->farewell(grant->ticket), "SIGNED OUT BY THE SERVER");
    EXPECT_EQ(clock.tickets->revokeAccount(42, 1, "ACCOUNT DELETED"), 0u);
}

TEST(RoomCounters, DatagramsDroppedUnreadAreCountedByReason) {
    TicketClock clock;
    double t = 100;
    net::Server server(accountOptions(BattleRules::FreeForAll, true, clock.tickets), t);
    auto peer = ticketPeer(server, *clock.tickets, 7, false, loopbackHost(2));
    ASSERT_TRUE(peer);
    ASSERT_TRUE(peer->join(server, t));
    EXPECT_EQ(server.counters().handshakesStarted, 1u);
    EXPECT_EQ(server.counters().handshakesCompleted, 1u);

    // The stranger's address never joined this room, so anything it sends counts as coming from an
    // unknown sender.
    ProtocolPeer stranger(server.port(), joinRoot(), 0, loopbackHost(3));
    // One Input message on the peer's session at sequence 50. It is sealed once with the join root
    // and once with the peer's own key, so only the key differs.
    const net::Message input{net::Kind::Input, peer->session, 50, inputPayload(0, {}, 0)};
    net::bytes forged = sealedDatagram(input, joinRoot(), net::clientLabel);
    net::bytes sealed = sealedDatagram(input, peer->key, net::clientLabel);
    // Only the first 10 bytes of a valid datagram.
    net::bytes truncated(sealed.begin(), sealed.begin() + 10);
    net::bytes unknownSession =
        sealedDatagram({net::Kind::Input, peer->session + 1, 51, inputPayload(0, {}, 0)}, peer->key,
                       net::clientLabel);

    struct Case {
        const char* name;
        ProtocolPeer& from;
        net::bytes datagram;
        uint64_t net::Server::Counters::*counter;
    } cases[] = {
        {"from nobody in the room", stranger, sealed, &net::Server::Counters::unknownSender},
        {"sealed with another key", *peer, forged, &net::Server::Counters::badSeal},
        {"too short", *peer, truncated, &net::Server::Counters::malformed},
        {"another session", *peer, unknownSession, &net::Server::Counters::malformed},
        {"sent twice", *peer, sealed, &net::Server::Counters::replayed},
    };
    // Once this copy is accepted, the same bytes from the peer count as a replay. From the
    // stranger, the same bytes are counted as an unknown sender instead.
    peer->sendRaw(sealed);  // the first copy is taken
    server.update(t += 0.001);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const net::Server::Counters before = server.counters();
        c.from.sendRaw(c.datagram);
        // Waiting for the received count to grow makes sure the datagram was read before the
        // reason is checked.
        ASSERT_TRUE(c.from.pumpUntil(server, t,
                                     [&] { return server.counters().received > before.received; }));
        // The pointer to member picks the one counter that must rise by exactly one.
        EXPECT_EQ(server.counters().*c.counter, before.*c.counter + 1);
    }
    EXPECT_TRUE(server.seat(0).connected) << "none of it touched the seated player";
}

}  // namespace
}  // namespace vs3::test
