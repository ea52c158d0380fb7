#include <gtest/gtest.h>

#include "server_fixture.hpp"

namespace vs3::test {
namespace {

using net::Kind;

TEST(ServerConstruction, RefusesOptionsItCannotServe) {
    auto tickets = std::make_shared<accounts::Tickets>();
    auto hooks = [](uint32_t players, bool start, bool finish) {
        auto h = std::make_shared<ranked::Hooks>();
        h->playerCount = players;
        if (start) h->start = [](const auto&) { return std::string("m"); };
        if (finish) h->finish = [](const auto&, const auto&, const auto&) {};
        return h;
    };
    struct Case {
        const char* name;
        BattleRules rules;
        bool withTickets;
        std::shared_ptr<ranked::Hooks> hooks;
    };
    const Case cases[] = {
        {"no ticket table", BattleRules::FreeForAll, false, hooks(8, true, true)},
        {"duel", BattleRules::Duel, true, hooks(8, true, true)},
        {"teams", BattleRules::Teams, true, hooks(8, true, true)},
        {"three players", BattleRules::FreeForAll, true, hooks(3, true, true)},
        {"nine players", BattleRules::FreeForAll, true, hooks(9, true, true)},
        {"no start", BattleRules::FreeForAll, true, hooks(8, false, true)},
        {"no finish", BattleRules::FreeForAll, true, hooks(8, true, false)},
    };
    for (const Case& c : cases) {
        net::ServerOptions options = plainOptions(c.rules, false);
        options.joinKey.clear();
        options.hooks = c.hooks;
        if (c.withTickets) options.tickets = tickets;
        try {
            net::Server server(options, 1.0);
            ADD_FAILURE() << c.name;
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), "Ranked requires authenticated FFA and 4-8 players") << c.name;
        }
    }

    net::ServerOptions badKey = plainOptions(BattleRules::Duel, false);
    badKey.joinKey = "abc";
    EXPECT_THROW(net::Server(badKey, 1.0), std::runtime_error);

    net::ServerOptions missingMap = plainOptions(BattleRules::Duel, false);
    missingMap.customMapPath = "/nonexistent/arena.vsmap";
    try {
        net::Server server(missingMap, 1.0);
        ADD_FAILURE() << "missing map accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Invalid custom map");
    }
}

class Handshake : public ::testing::Test {
  protected:
    double t = 100;
    net::Server server{plainOptions(BattleRules::Duel, false), t};
};

TEST_F(Handshake, RepeatedHelloGetsTheSameChallengeUntilItExpires) {
    ProtocolPeer peer(server.port(), joinRoot());
    peer.sendHello();
    auto first = peer.await(server, t, Kind::Challenge);
    ASSERT_TRUE(first && first->verified);
    // No reply to an unauthenticated datagram is longer than the datagram that caused it.
    EXPECT_LT(first->wireBytes, net::headerSize + 128);

    peer.sendHello();
    auto again = peer.await(server, t + 4.9, Kind::Challenge);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message.payload, first->message.payload);

    peer.sendHello();
    auto later = peer.await(server, t + 5.1, Kind::Challenge);
    ASSERT_TRUE(later && later->verified);
    EXPECT_NE(later->message.payload, first->message.payload);
    EXPECT_EQ(server.challengeCount(), 1u);
}

TEST_F(Handshake, ChallengeWithAnotherKeyIsNotVerified) {
    net::Key other = joinRoot();
    other[0] ^= 1;
    ProtocolPeer peer(server.port(), other);
    peer.sendHello();
    auto reply = peer.await(server, t, Kind::Challenge);
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->verified);
}

// Fills the challenge table at `now` with Hellos from 16 addresses, eight each (within the
// handshake gate's burst per address), all knowing `key` and naming `ticket`.
void fillChallengeTable(net::Server& server, double now,
                        std::vector<std::unique_ptr<ProtocolPeer>>& peers,
                        const net::Key& key = joinRoot(), uint64_t ticket = 0) {
    for (int k = 0; k < 16; ++k) {
        peers.push_back(
            std::make_unique<ProtocolPeer>(server.port(), key, ticket, loopbackHost(20 + k)));
        for (int n = 0; n < 8; ++n) {
            peers.back()->nonce = net::randomToken();
            peers.back()->sendHello();
        }
        ASSERT_TRUE(peers.back()->pumpUntil(
            server, now, [&] { return peers.back()->inboxOf(Kind::Challenge).size() == 8; }));
    }
    ASSERT_EQ(server.challengeCount(), 128u);
}

TEST_F(Handshake, At128ChallengesTheNextHelloIsAnsweredWithoutBeingStored) {
    std::vector<std::unique_ptr<ProtocolPeer>> peers;
    fillChallengeTable(server, t, peers);

    // The 129th is answered but not stored; a repeat of a stored one from the same source
    // still gets its stored challenge.
    ProtocolPeer& first = *peers.front();
    const uint64_t stored = first.nonce;  // the eighth Hello's
    const net::bytes storedChallenge = first.inboxOf(Kind::Challenge).back().message.payload;
    first.nonce = net::randomToken();
    first.sendHello();
    ASSERT_TRUE(first.await(server, t + 0.5, Kind::Challenge));
    EXPECT_EQ(server.challengeCount(), 128u);
    EXPECT_TRUE(first.inboxOf(Kind::Challenge).back().verified);
    first.nonce = stored;
    first.sendHello();
    ASSERT_TRUE(first.await(server, t + 0.5, Kind::Challenge));
    EXPECT_EQ(first.inboxOf(Kind::Challenge).size(), 10u);
    EXPECT_EQ(first.inboxOf(Kind::Challenge).back().message.payload, storedChallenge);
    EXPECT_EQ(server.challengeCount(), 128u);
}

// Hellos from many addresses fill the table; a real client still gets in, and what let it in
// admits nobody a second time. In account play the flood needs an unclaimed ticket to be
// answered at all; one holder's ticket is enough to fill the table.
TEST(HandshakeFlood, AFullChallengeTableDoesNotLockOutARealClient) {
    for (bool accounts : {false, true}) {
        const double t = 100;
        TicketClock clock;
        net::Server server(accounts ? accountOptions(BattleRules::Duel, false, clock.tickets)
                                    : plainOptions(BattleRules::Duel, false),
                           t);
        std::vector<std::unique_ptr<ProtocolPeer>> flood;
        std::unique_ptr<ProtocolPeer> real;
        if (accounts) {
            auto holder = clock.tickets->issue(1, 0, 0, 0, "HOLDER", false);
            ASSERT_TRUE(holder);
            fillChallengeTable(server, t, flood, holder->key, holder->ticket);
            real = ticketPeer(server, *clock.tickets, 2, false, loopbackHost(70));
        } else {
            fillChallengeTable(server, t, flood);
            real = std::make_unique<ProtocolPeer>(server.port(), joinRoot(), 0, loopbackHost(70));
        }
        ASSERT_TRUE(real->join(server, t)) << accounts;
        EXPECT_TRUE(server.seat(real->seat).connected);
        EXPECT_EQ(server.challengeCount(), 128u);

        // The same Auth again after the Welcome is the lost-Welcome repeat: same seat.
        const uint64_t session = real->session;
        real->session = 0;
        real->sendAuth();
        ASSERT_TRUE(real->await(server, t + 0.1, Kind::Welcome));
        EXPECT_EQ(real->session, session);

        // After it left, its Auth replayed seats nobody.
        const int seat = real->seat;
        real->sendLeave(server.revision());
        ASSERT_TRUE(real->pumpUntil(server, t + 0.2, [&] { return !server.seat(seat).connected; }));
        real->session = 0;
        real->sendAuth();
        EXPECT_FALSE(real->pumpUntil(
            server, t + 0.3, [&] { return real->session != 0; }, 200));
        EXPECT_FALSE(server.seat(seat).connected) << accounts;
    }
}

// A challenge answered by a full table holds for the rest of its five-second slot and the
// next one, and no longer.
TEST(HandshakeSlots, ADerivedChallengeExpiresWithTheSlotAfterItsOwn) {
    struct Case {
        double helloAt, authAt;
        bool admitted;
    };
    const Case cases[] = {{104.9, 104.95, true}, {104.9, 109.9, true}, {104.9, 110.1, false}};
    for (const Case& c : cases) {
        net::Server server(plainOptions(BattleRules::Duel, false), 100);
        std::vector<std::unique_ptr<ProtocolPeer>> spoofers;
        fillChallengeTable(server, c.helloAt - 0.1, spoofers);
        ProtocolPeer real(server.port(), joinRoot(), 0, loopbackHost(70));
        real.sendHello();
        ASSERT_TRUE(real.await(server, c.helloAt, Kind::Challenge));
        ASSERT_FALSE(real.challenge.empty());
        real.sendAuth();
        EXPECT_EQ(real.pumpUntil(
                      server, c.authAt, [&] { return real.session != 0; }, 300),
                  c.admitted)
            << c.helloAt << " " << c.authAt;
    }
}

TEST_F(Handshake, RepeatedAuthAfterLostWelcomeGetsTheSameSeatAndSession) {
    ProtocolPeer peer(server.port(), joinRoot());
    ASSERT_TRUE(peer.join(server, t));
    const uint64_t session = peer.session;
    const int seat = peer.seat;
    peer.session = 0;
    peer.seat = -1;
    peer.sendAuth();
    ASSERT_TRUE(peer.await(server, t + 1, Kind::Welcome));
    EXPECT_EQ(peer.session, session);
    EXPECT_EQ(peer.seat, seat);
    EXPECT_TRUE(server.seat(seat).connected);
    EXPECT_FALSE(server.seat(1 - seat).connected);
}

TEST_F(Handshake, AuthWithAWrongProofIsDropped) {
    ProtocolPeer peer(server.port(), joinRoot());
    peer.sendHello();
    ASSERT_TRUE(peer.await(server, t, Kind::Challenge));
    peer.key[3] ^= 0x40;  // proves the wrong session key
    peer.sendAuth();
    peer.key[3] ^= 0x40;
    peer.sendAuth();
    ASSERT_TRUE(peer.await(server, t, Kind::Welcome));
    EXPECT_EQ(peer.inboxOf(Kind::Welcome).size(), 1u);
}

// A client whose Welcomes were all lost forgets its challenge after 3 s and says Hello again.
// By then its seat is taken by itself (and its ticket claimed): it must be shown the challenge
// it was admitted with and get its seat back, not be locked out until the seat times out.
TEST(HandshakeRestart, HelloAfterLostWelcomesGetsTheSeatBack) {
    for (const bool withTickets : {false, true}) {
        SCOPED_TRACE(withTickets ? "account play" : "plain play");
        double t = 300;
        TicketClock clock;
        net::Server server(withTickets ? accountOptions(BattleRules::Duel, false, clock.tickets)
                                       : plainOptions(BattleRules::Duel, false),
                           t);
        std::unique_ptr<ProtocolPeer> peer =
            withTickets ? ticketPeer(server, *clock.tickets, 5, false, "127.0.0.1")
                        : std::make_unique<ProtocolPeer>(server.port(), joinRoot());
        ASSERT_TRUE(peer && peer->join(server, t));
        const uint64_t session = peer->session;
        const int seat = peer->seat;
        const net::bytes admittedWith = peer->challenge;

        peer->session = 0;
        peer->seat = -1;
        peer->challenge.clear();
        t += 3.5;
        peer->sendHello();
        ASSERT_TRUE(peer->await(server, t, Kind::Challenge));
        EXPECT_EQ(peer->challenge, admittedWith);
        EXPECT_EQ(server.challengeCount(), 0u) << "no new challenge for a seated client";
        peer->sendAuth();
        ASSERT_TRUE(peer->await(server, t, Kind::Welcome));
        EXPECT_EQ(peer->session, session);
        EXPECT_EQ(peer->seat, seat);
    }
}

// A goodbye sent before the first map (or while a new one streams) carries an older revision;
// the seat must be freed at once, not held for the 8 s silence limit.
TEST(HandshakeRestart, LeaveBeforeTheFirstMapFreesTheSeat) {
    double t = 400;
    net::Server server(plainOptions(BattleRules::Duel, false), t);
    ProtocolPeer peer(server.port(), joinRoot());
    ASSERT_TRUE(peer.join(server, t));
    const int seat = peer.seat;
    peer.sendLeave(0);
    ASSERT_TRUE(peer.pumpUntil(server, t, [&] { return !server.seat(seat).connected; }));
}

}  // namespace
}  // namespace vs3::test
